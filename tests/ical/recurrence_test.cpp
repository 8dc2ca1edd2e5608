/*
 * Parses rule texts and expands them from a given wall time, then compares the resulting days with
 * those listed in a table. Wall times carry no zone, so these tests need no guard on the machine's
 * zone. The last tests check which rule texts are refused, and that starting an expansion late
 * gives the same occurrences as expanding from the beginning and filtering.
 */
#include "ical/recurrence.hpp"

#include <gtest/gtest.h>

#include "datetime/date_time.hpp"

namespace quorvel::ical {
namespace {

WallSeconds wall(const char* text) { return *datetime::parse_date_time(text) / 1000; }

// The cap keeps rules with no end of their own finite, so any case expecting more than eight days
// must pass a larger max. A rule that cannot be parsed gives "unreadable", which matches no list
// of days.
std::vector<std::string> occurrences(const char* rule, const char* start, std::size_t max = 8) {
  const auto parsed = parse_recurrence_rule(rule);
  if (!parsed) return {"unreadable"};
  ExpansionLimits limits;
  limits.max_occurrences = max;
  // A date-only UNTIL is stretched to the last second of its day. UNTIL=20240102 thus still admits
  // 09:00 on the 2nd, which a limit at midnight would cut off.
  if (parsed->until) limits.until = parsed->until->is_date ? parsed->until->value + 86399 : parsed->until->value;
  std::vector<std::string> out;
  // Only the first ten characters, the day, are kept, so a wrong time of day would not show here.
  for (const WallSeconds t : expand_rule(*parsed, wall(start), limits))
    out.push_back(datetime::format_minute_time(t * 1000).substr(0, 10));
  return out;
}

using Days = std::vector<std::string>;

TEST(Recurrence, TheRulesInvitationsCarry) {
  struct Case {
    const char* rule;
    const char* start;
    Days days;
  };
  // In the WKST pair, weeks starting on Monday put Tuesday 5 and Sunday 10 August in the same
  // week, so both are taken. With weeks starting on Sunday, the 10th opens the skipped week, and
  // the next days are Sunday 17 and Tuesday 19.
  const Case cases[] = {
      // WEEKLY without BYDAY: DTSTART's weekday.
      {"FREQ=WEEKLY;COUNT=3", "2024-01-03T09:00", {"2024-01-03", "2024-01-10", "2024-01-17"}},
      // "Every weekday" as a DAILY rule: no weekend.
      {"FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR;COUNT=6", "2024-01-04T09:00",
       {"2024-01-04", "2024-01-05", "2024-01-08", "2024-01-09", "2024-01-10", "2024-01-11"}},
      {"FREQ=MONTHLY;BYDAY=-1FR;COUNT=4", "2024-01-26T09:00", {"2024-01-26", "2024-02-23", "2024-03-29", "2024-04-26"}},
      {"FREQ=MONTHLY;BYDAY=2TU;COUNT=3", "2024-01-09T09:00", {"2024-01-09", "2024-02-13", "2024-03-12"}},
      // The last weekday of the month.
      {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=3", "2024-01-31T09:00",
       {"2024-01-31", "2024-02-29", "2024-03-29"}},
      {"FREQ=MONTHLY;BYMONTHDAY=1,15;COUNT=4", "2024-01-01T09:00", {"2024-01-01", "2024-01-15", "2024-02-01", "2024-02-15"}},
      {"FREQ=MONTHLY;BYMONTHDAY=-1;COUNT=3", "2024-01-31T09:00", {"2024-01-31", "2024-02-29", "2024-03-31"}},
      // COUNT counts occurrences: months without a 31st give none.
      {"FREQ=MONTHLY;COUNT=6", "2024-01-31T09:00",
       {"2024-01-31", "2024-03-31", "2024-05-31", "2024-07-31", "2024-08-31", "2024-10-31"}},
      {"FREQ=YEARLY;COUNT=3", "2024-02-29T09:00", {"2024-02-29", "2028-02-29", "2032-02-29"}},
      {"FREQ=YEARLY;BYMONTH=3,9;BYDAY=1MO;COUNT=3", "2024-03-04T09:00", {"2024-03-04", "2024-09-02", "2025-03-03"}},
      {"FREQ=YEARLY;BYDAY=20MO;COUNT=2", "1997-05-19T09:00", {"1997-05-19", "1998-05-18"}},
      {"FREQ=YEARLY;BYYEARDAY=1,100;COUNT=3", "2024-01-01T09:00", {"2024-01-01", "2024-04-09", "2025-01-01"}},
      // A DTSTART the rule skips is still the first occurrence, and counted.
      {"FREQ=WEEKLY;BYDAY=TU;COUNT=3", "2024-01-01T09:00", {"2024-01-01", "2024-01-02", "2024-01-09"}},
      // WKST changes which days an every-other-week rule takes (RFC 5545's example).
      {"FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=MO", "1997-08-05T09:00",
       {"1997-08-05", "1997-08-10", "1997-08-19", "1997-08-24"}},
      {"FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=SU", "1997-08-05T09:00",
       {"1997-08-05", "1997-08-17", "1997-08-19", "1997-08-31"}},
      // UNTIL includes its own instant, and a day until includes the whole day.
      {"FREQ=DAILY;UNTIL=20240103T090000", "2024-01-01T09:00", {"2024-01-01", "2024-01-02", "2024-01-03"}},
      {"FREQ=DAILY;UNTIL=20240103T085959", "2024-01-01T09:00", {"2024-01-01", "2024-01-02"}},
      {"FREQ=DAILY;UNTIL=20240102", "2024-01-01T09:00", {"2024-01-01", "2024-01-02"}},
      // HOURLY and finer keep DTSTART alone.
      {"FREQ=HOURLY;COUNT=5", "2024-01-01T09:00", {"2024-01-01"}},
      {"FREQ=MINUTELY", "2024-01-01T09:00", {"2024-01-01"}},
      // A rule that no month satisfies ends instead of walking forever.
      {"FREQ=MONTHLY;BYMONTHDAY=30;BYMONTH=2", "2024-01-30T09:00", {"2024-01-30"}},
  };
  for (const Case& c : cases) EXPECT_EQ(occurrences(c.rule, c.start), c.days) << c.rule;
}

TEST(Recurrence, UnreadableParts) {
  // One bad part refuses the whole rule, including an empty piece in a list as in MO,,WE. FREQ
  // must be present and have a value.
  for (const char* rule : {"", "INTERVAL=2", "FREQ=DAILY;COUNT=x", "FREQ=DAILY;INTERVAL=0", "FREQ=WEEKLY;BYDAY=MONDAY",
                           "FREQ=WEEKLY;BYDAY=MO,,WE", "FREQ=MONTHLY;BYMONTHDAY=32", "FREQ=YEARLY;BYMONTH=13",
                           "FREQ=DAILY;UNTIL=soon", "FREQ=SOMETIMES", "FREQ"})
    EXPECT_FALSE(parse_recurrence_rule(rule)) << rule;
  // Names and values are read in either case, and a part with an unknown name is passed over
  // instead of refusing the rule.
  const auto rule = parse_recurrence_rule("freq=weekly;byday=+2mo,-1su;wkst=su;x-name=1");
  ASSERT_TRUE(rule);
  // Each entry is the ordinal followed by the weekday, counted from Monday as 0, so Sunday is 6
  // here and in week_start.
  EXPECT_EQ(rule->by_day, (std::vector<WeekdayNum>{{2, 0}, {-1, 6}}));
  EXPECT_EQ(rule->week_start, 6u);
}

TEST(Recurrence, SkipsToTheStretchWithoutChangingIt) {
  const auto rule = *parse_recurrence_rule("FREQ=WEEKLY;INTERVAL=3;BYDAY=MO,TH");
  ExpansionLimits all;
  all.last = wall("2031-01-01T00:00");
  ExpansionLimits late = all;
  // The skip must keep step with the start: every third week is counted from that of 2 January
  // 2020, not from the first week after June 2030.
  late.skip_before = wall("2030-06-01T00:00");
  std::vector<WallSeconds> expected;
  // The full expansion is the reference. An occurrence exactly at skip_before belongs to the
  // result, hence the comparison with >= below.
  for (const WallSeconds t : expand_rule(rule, wall("2020-01-02T10:00"), all))
    if (t >= late.skip_before) expected.push_back(t);
  EXPECT_EQ(expand_rule(rule, wall("2020-01-02T10:00"), late), expected);
  // Two empty lists would also be equal, so this makes sure the stretch really holds occurrences.
  EXPECT_FALSE(expected.empty());
}

}  // namespace
}  // namespace quorvel::ical
