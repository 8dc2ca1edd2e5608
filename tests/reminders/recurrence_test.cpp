/*
 * Checks on which days a recurrence rule falls. A table pins recurrence_matches one day at a time,
 * and OccurrenceCursor is then compared with a day-by-day walk that uses recurrence_matches, so
 * the cursor test is only as good as the table. The tests between them cover the week distance,
 * the weekday renumbering and the zero-based occurrence index. Rules number weekdays from Sunday
 * as 0, while weeks start on Monday.
 */
#include "desktop/reminders/recurrence.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quorvel::reminders {

using namespace datetime;
namespace {

// The text must be a valid date, because the parsed optional is dereferenced without a check.
Day day(const char* text) { return *parse_day(text); }

// The defaults give a rule that repeats at every step and has no end, so a case names only what it
// is about.
RecurrenceDto rule(std::string freq, std::int64_t interval = 1, std::vector<std::uint32_t> weekdays = {},
                   std::string end = "", std::string until = "", std::int64_t count = 0) {
  return RecurrenceDto{std::move(freq), interval, std::move(weekdays), std::move(end), std::move(until), count};
}

// Each case asks whether the rule, starting on first, falls on tested; what is printed when the
// answer is wrong.
struct MatchCase {
  const char* what;
  RecurrenceDto rule;
  const char* first;
  const char* tested;
  bool expected;
};

// 2026-03-01 is a Sunday, 2026-03-02 a Monday, 2026-03-04 a Wednesday.
const MatchCase kMatchCases[] = {
    {"single day on its first day", rule(""), "2026-03-04", "2026-03-04", true},
    {"single day on another day", rule(""), "2026-03-04", "2026-03-05", false},
    {"none is a single day", rule("none"), "2026-03-04", "2026-03-04", true},
    {"none ignores the end", rule("none", 1, {}, "count", "", 0), "2026-03-04", "2026-03-11", false},
    {"yearly word never matches", rule("yearly"), "2026-03-04", "2026-03-04", false},
    {"capitalised daily never matches", rule("Daily"), "2026-03-04", "2026-03-04", false},
    {"before the first day", rule("daily"), "2026-03-04", "2026-03-03", false},
    {"daily first day", rule("daily"), "2026-03-04", "2026-03-04", true},
    {"daily next day", rule("daily"), "2026-03-04", "2026-03-05", true},
    {"interval 0 counts as 1", rule("daily", 0), "2026-03-04", "2026-03-05", true},
    {"interval -3 counts as 1", rule("daily", -3), "2026-03-04", "2026-03-05", true},
    {"daily interval 3 off day", rule("daily", 3), "2026-03-04", "2026-03-06", false},
    {"daily interval 3 on day", rule("daily", 3), "2026-03-04", "2026-03-07", true},
    {"daily across a year end", rule("daily", 7), "2025-12-29", "2026-01-05", true},
    {"weekly first week Monday before first day", rule("weekly", 1, {1, 3, 5}), "2026-03-04", "2026-03-02", false},
    {"weekly first Wednesday", rule("weekly", 1, {1, 3, 5}), "2026-03-04", "2026-03-04", true},
    {"weekly first Friday", rule("weekly", 1, {1, 3, 5}), "2026-03-04", "2026-03-06", true},
    {"weekly Thursday not listed", rule("weekly", 1, {1, 3, 5}), "2026-03-04", "2026-03-05", false},
    {"weekly later Monday", rule("weekly", 1, {1, 3, 5}), "2026-03-04", "2026-03-09", true},
    {"weekly biweekly first Sunday", rule("weekly", 2, {0, 1}), "2026-03-01", "2026-03-01", true},
    {"weekly biweekly Monday of next week", rule("weekly", 2, {0, 1}), "2026-03-01", "2026-03-02", false},
    {"weekly biweekly Monday two weeks on", rule("weekly", 2, {0, 1}), "2026-03-01", "2026-03-09", true},
    {"weekly empty list not even first day", rule("weekly"), "2026-03-04", "2026-03-04", false},
    {"weekday 7 means Sunday", rule("weekly", 1, {7}), "2026-03-01", "2026-03-08", true},
    {"weekday 8 means Monday", rule("weekly", 1, {8}), "2026-03-01", "2026-03-02", true},
    {"weekday wraps as unsigned", rule("weekly", 1, {4294967295u}), "2026-03-01", "2026-03-07", true},
    {"weekly count index 0", rule("weekly", 1, {1, 3, 5}, "count", "", 3), "2026-03-04", "2026-03-04", true},
    {"weekly count index 1", rule("weekly", 1, {1, 3, 5}, "count", "", 3), "2026-03-04", "2026-03-06", true},
    {"weekly count index 2", rule("weekly", 1, {1, 3, 5}, "count", "", 3), "2026-03-04", "2026-03-09", true},
    {"weekly count index 3 is past", rule("weekly", 1, {1, 3, 5}, "count", "", 3), "2026-03-04", "2026-03-11", false},
    {"weekly repeated weekday counted once", rule("weekly", 1, {3, 3}, "count", "", 2), "2026-03-04", "2026-03-11", true},
    {"weekly repeated weekday third is past", rule("weekly", 1, {3, 3}, "count", "", 2), "2026-03-04", "2026-03-18", false},
    {"monthly same day", rule("monthly"), "2026-01-15", "2026-02-15", true},
    {"monthly other day", rule("monthly"), "2026-01-15", "2026-02-16", false},
    {"monthly 31st skips 30-day months", rule("monthly"), "2026-01-31", "2026-04-30", false},
    {"monthly 31st no February", rule("monthly"), "2026-01-31", "2026-02-28", false},
    {"monthly 31st March", rule("monthly"), "2026-01-31", "2026-03-31", true},
    {"monthly interval 2 m=2", rule("monthly", 2), "2026-01-31", "2026-03-31", true},
    {"monthly interval 2 m=4", rule("monthly", 2), "2026-01-31", "2026-05-31", true},
    {"monthly interval 2 m=6", rule("monthly", 2), "2026-01-31", "2026-07-31", true},
    {"monthly interval 2 m=7", rule("monthly", 2), "2026-01-31", "2026-08-31", false},
    {"monthly 29 February in March", rule("monthly"), "2024-02-29", "2024-03-29", true},
    {"monthly 29 February common year", rule("monthly"), "2024-02-29", "2025-02-28", false},
    {"monthly count counts skipped months", rule("monthly", 1, {}, "count", "", 3), "2026-01-31", "2026-05-31", false},
    {"monthly count within", rule("monthly", 1, {}, "count", "", 3), "2026-01-31", "2026-03-31", true},
    {"until day itself", rule("daily", 1, {}, "until", "2026-03-31"), "2026-03-01", "2026-03-31", true},
    {"until next day", rule("daily", 1, {}, "until", "2026-03-31"), "2026-03-01", "2026-04-01", false},
    {"until empty means no end", rule("daily", 1, {}, "until", ""), "2026-03-01", "2027-04-01", true},
    {"until with slashes means no end", rule("daily", 1, {}, "until", "2026/03/31"), "2026-03-01", "2027-04-01", true},
    {"count 0 no end", rule("daily", 1, {}, "count", "", 0), "2026-03-01", "2027-04-01", true},
    {"count negative no end", rule("daily", 1, {}, "count", "", -2), "2026-03-01", "2027-04-01", true},
    {"daily count last", rule("daily", 2, {}, "count", "", 3), "2026-03-01", "2026-03-05", true},
    {"daily count past", rule("daily", 2, {}, "count", "", 3), "2026-03-01", "2026-03-07", false},
    {"end never ignores until and count", rule("daily", 1, {}, "never", "2026-03-02", 1), "2026-03-01", "2026-03-10", true},
    {"until switch needs exact word", rule("daily", 1, {}, "Until", "2026-03-02"), "2026-03-01", "2026-03-10", true},
};

// An empty frequency or "none" means the first day alone, whatever the end says, while an unknown
// word matches nothing, not even the first day. A weekly rule with no weekdays matches nothing
// either. For every other Sunday and Monday from Sunday 1 March, that Sunday closes its week:
// Monday 2 March lies in the skipped week and 9 March is the next match.
TEST(RecurrenceMatches, Table) {
  // A count limits the index of an occurrence, and a month without the day still uses up an index.
  // Monthly from 31 January with count 3 gives January 0, February 1 and March 2, so 31 May, at 4,
  // is past the end. A weekday listed twice counts once: {3, 3} with count 2 allows 4 and 11 March
  // but not 18 March.
  for (const auto& c : kMatchCases)
    EXPECT_EQ(recurrence_matches(c.rule, day(c.first), day(c.tested)), c.expected) << c.what;
}

TEST(RecurrenceMatches, HugeIntervalsAndCountsStaySafe) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  // The first day is zero steps from itself, so it matches however large the interval is.
  EXPECT_TRUE(recurrence_matches(rule("daily", kMax), day("2026-03-01"), day("2026-03-01")));
  // The distance of 1 day has to be tested against the interval; adding the interval to the first
  // day would overflow.
  EXPECT_FALSE(recurrence_matches(rule("daily", kMax), day("2026-03-01"), day("2026-03-02")));
  EXPECT_TRUE(recurrence_matches(rule("monthly", kMax, {}, "count", "", kMax), day("2026-03-01"), day("2026-03-01")));
  EXPECT_TRUE(recurrence_matches(rule("weekly", kMax, {0}), day("2026-03-01"), day("2026-03-01")));
}

TEST(WeeksBetween, MondayBasedWeeks) {
  EXPECT_EQ(weeks_between(day("2026-03-02"), day("2026-03-08")), 0);  // Monday..Sunday
  EXPECT_EQ(weeks_between(day("2026-03-01"), day("2026-03-02")), 1);  // Sunday, then Monday
  // 4 March belongs to the week of Monday 2 March, and 30 March is itself a Monday four weeks
  // later. The weekday within the week does not matter.
  EXPECT_EQ(weeks_between(day("2026-03-04"), day("2026-03-30")), 4);
  // With the days swapped the distance is negative, not clamped to 0.
  EXPECT_EQ(weeks_between(day("2026-03-30"), day("2026-03-04")), -4);
}

TEST(ToMondayWeekdays, RenumbersKeepingOrderAndRepeats) {
  // The renumbering gives the same as adding 6 and taking the remainder by 7: Sunday 0 becomes 6,
  // Monday 1 becomes 0, and 7 becomes 6 like 0. In 32-bit unsigned arithmetic 4294967295 plus 6
  // wraps to 5, a Saturday, which agrees with the table's wrapping case. Order and repeats are
  // kept, so removing duplicates is left to the users of the list.
  EXPECT_EQ(to_monday_weekdays({0, 1, 6, 3, 3, 7}), (std::vector<std::uint32_t>{6, 0, 5, 2, 2, 6}));
}

TEST(OccurrenceIndex, WeeklyOverSeveralWeeks) {
  // Wednesday start, Monday/Wednesday/Friday: Wed 0, Fri 1, Mon 2, Wed 3, Fri 4, Mon 5.
  const auto r = rule("weekly", 1, {1, 3, 5});
  // The starting week gives two occurrences, as its Monday lies before the first day. The second
  // week then gives Monday 9 March as 2, Wednesday as 3 and Friday 13 March as 4.
  EXPECT_EQ(occurrence_index(r, day("2026-03-04"), day("2026-03-13")), 4u);
  EXPECT_EQ(occurrence_index(r, day("2026-03-04"), day("2026-03-16")), 5u);
  // Every other week: Mon 2 Mar, Mon 16 Mar (q = 1), Mon 30 Mar (q = 2).
  const auto biweekly = rule("weekly", 2, {1});
  EXPECT_EQ(occurrence_index(biweekly, day("2026-03-02"), day("2026-03-30")), 2u);
  // An unknown frequency gives index 0 for any day instead of an error.
  EXPECT_EQ(occurrence_index(rule("yearly"), day("2026-03-02"), day("2027-03-02")), 0u);
}

// The cursor must visit exactly the days a day-by-day walk with recurrence_matches finds.
TEST(OccurrenceCursor, VisitsExactlyTheMatchingDays) {
  // The rules include awkward lists on purpose. In {6, 6, 2, 9} the 6 is repeated, 9 means the
  // same Tuesday as 2, and the order is not that of the week, yet the cursor must give each day
  // once and in ascending order.
  const RecurrenceDto rules[] = {
      rule(""), rule("none"), rule("yearly"), rule("daily"), rule("daily", 3), rule("daily", 400),
      rule("weekly", 1, {1, 3, 5}), rule("weekly", 2, {0, 1}), rule("weekly", 3, {6, 6, 2, 9}), rule("weekly"),
      rule("monthly"), rule("monthly", 2), rule("monthly", 13), rule("monthly", 1, {}, "count", "", 5),
      rule("daily", 1, {}, "until", "2026-04-10"), rule("weekly", 1, {1, 3, 5}, "count", "", 7),
      rule("weekly", 2, {0, 4}, "count", "", 9), rule("daily", 2, {}, "count", "", 20),
      rule("monthly", 1, {}, "until", "2026-12-31"), rule("daily", 1, {}, "until", "bad"),
  };
  // The first days include the 31st and 29 February, which many months lack, a Sunday that closes
  // its week, a midweek start and the last day of a year.
  const char* firsts[] = {"2026-01-31", "2026-03-01", "2026-03-04", "2024-02-29", "2026-12-31"};
  for (const auto& r : rules) {
    for (const char* first_text : firsts) {
      const Day first = day(first_text);
      // The last day is included in both walks. The 400-day rule lands exactly on it, at 0, 400
      // and 800, so a cursor that stopped one day early would be caught.
      const Day last = first + 800;
      std::vector<Day> walked, visited;
      for (Day d = first; d <= last; ++d)
        if (recurrence_matches(r, first, d)) walked.push_back(d);
      // The cursor keeps its position between calls, so each pair of rule and first day needs a
      // fresh one.
      OccurrenceCursor cursor(r, first);
      while (auto d = cursor.next(last)) visited.push_back(*d);
      EXPECT_EQ(visited, walked) << r.freq << " interval " << r.interval << " from " << first_text;
    }
  }
}

TEST(OccurrenceCursor, HugeIntervalsEndTheWalk) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  for (const auto& r : {rule("daily", kMax), rule("weekly", kMax, {1, 2}), rule("monthly", kMax)}) {
    OccurrenceCursor cursor(r, day("2026-03-02"));
    // The first call gives the first day itself, as Monday 2 March fits all three rules.
    EXPECT_EQ(cursor.next(day("2030-01-01")), day("2026-03-02")) << r.freq;
    // The interval skips weeks, not days within a week, so the weekly rule still has Tuesday 3
    // March to give. The other two would have to step by the huge interval, and the cursor must
    // end there instead of overflowing into a wrong day.
    EXPECT_EQ(cursor.next(day("2030-01-01")), r.freq == "weekly" ? std::optional<Day>(day("2026-03-03")) : std::nullopt);
  }
}

}  // namespace
}  // namespace quorvel::reminders
