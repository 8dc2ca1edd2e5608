// The compact meeting list against the expansion it replaced, on generated events: the same meetings
// in the same order, the same "meetings:update" text, and the same alarms from a tick that reads only
// the meetings near now.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "desktop/meetings/meeting_alarms.hpp"
#include "desktop/meetings/meeting_list.hpp"
#include "desktop/meetings/published_meetings.hpp"
#include "desktop/reminders/reminder_loop.hpp"
#include "meeting_list_oracle.hpp"
#include "records/records_json.hpp"

namespace quorvel::meetings {

using namespace datetime;
using reminders::decide_tick;
using reminders::TickReport;
namespace {

// Events, accounts and declined pairs near the ones mail and cloud bring, with the odd ones among
// them: shared uids and subjects, overrides, cancellations, exdates, until and count ends, rules that
// never match, starts long ago or that do not read.
class EventGenerator {
 public:
  // All values come from this one engine, so a seed fixes the whole set and the seed in a failure
  // message brings it back. Adding or moving a draw changes everything drawn after it.
  explicit EventGenerator(unsigned seed) : rng_(seed) {}

  struct Sources {
    std::vector<MailEvent> events;
    DeclinedSet declined;
    std::vector<MailAccount> accounts;
  };

  Sources make(Day today, int count) {
    Sources s;
    // "a" comes twice, possibly with different categories, to show which account of an id counts,
    // and "off" is the disabled one.
    for (const char* id : {"a", "b", "off", "a"}) {
      MailAccount a;
      a.id = id;
      a.email = std::string(id) + "@example.org";
      // The quotes in the second form have to be escaped when the list is written as JSON.
      a.category = chance(50) ? "Trabajo" : "cat \"" + a.id + "\"";
      a.enabled = a.id != "off";
      s.accounts.push_back(a);
    }
    for (int i = 0; i < count; ++i) s.events.push_back(event(today));
    // The uids come from the same small pool as those of the events, so that some declined pairs
    // hit one.
    for (int i = 0; i < 3; ++i) s.declined.insert({uid(), pick<std::string>({"a", "b"})});
    return s;
  }

 private:
  // Draws from 0 to 99, so chance(3) holds for three values in a hundred.
  bool chance(int percent) { return std::uniform_int_distribution<int>(0, 99)(rng_) < percent; }
  std::int64_t between(std::int64_t lo, std::int64_t hi) { return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng_); }
  // The list must not be empty, as the upper bound would then be -1. Repeating an option raises
  // its weight: "a" comes up three times in six among the account ids.
  template <typename T>
  T pick(const std::vector<T>& options) {
    return options[static_cast<std::size_t>(between(0, static_cast<std::int64_t>(options.size()) - 1))];
  }

  // There are only 41 numbers, so events often share a uid. A few uids carry a bar and a date
  // themselves, as in "u7|20260310", which must not be mistaken for the dated ending of an id.
  std::string uid() { return "u" + std::to_string(between(0, 40)) + (chance(5) ? "|20260310" : ""); }

  std::string day_text(Day d) { return format_day(d); }

  MailEvent event(Day today) {
    MailEvent e;
    e.uid = uid();
    e.accountId = pick<std::string>({"a", "a", "b", "off", "cloud:x", "a"});
    e.subject = pick<std::string>({"Comité", "Reunión", "Daily", "x|y", "Sala \"3\"", "Revisión del informe"}) +
                (chance(60) ? " " + std::to_string(between(0, 30)) : "");
    e.location = chance(50) ? "" : "Sala " + std::to_string(between(0, 9));
    e.link = chance(50) ? "" : "https://meet.example/" + e.uid;
    // Up to 4000 days back, nearly eleven years, so that many rules have run for a long time
    // before today.
    const Day first = today + between(-4000, 400);
    std::string start = day_text(first) + "T" + (between(0, 23) < 10 ? "0" : "") + std::to_string(between(0, 9)) +
                        ":" + pick<std::string>({"00", "15", "30", "59"});
    if (chance(5)) start += ":42";
    if (chance(2)) start = day_text(first);  // a date alone does not read
    e.start = start;
    if (chance(10)) {
      // An override names the first day or one of its neighbours, so some point at a day on which
      // the rule has no occurrence.
      e.recurrenceId = day_text(first + pick<std::int64_t>({0, -1, 1}));
      // Without leading zeros, unlike the days that format_day writes.
      if (chance(3)) e.recurrenceId = "2026-3-5";
      e.cancelled = chance(30);
    } else {
      e.cancelled = chance(3);
    }
    // Overrides can get a rule as well, not just the events that start a series.
    if (chance(80)) e.recurrence = rule(first);
    // The count is drawn once, in the loop's first part; a draw in the condition would give a new
    // limit on each pass. One entry in ten carries a time after its day.
    for (int i = 0, n = static_cast<int>(between(0, 3)); i < n; ++i)
      e.exdates.push_back(chance(90) ? day_text(first + between(0, 60)) : "2026-03-09T10:00");
    return e;
  }

  // Usual values are mixed with odd ones: a capitalised frequency, zero and negative intervals,
  // weekday 9, the same weekday twice. Both expansions must treat them alike, whatever that
  // treatment is.
  RecurrenceDto rule(Day first) {
    RecurrenceDto r;
    r.freq = pick<std::string>({"daily", "weekly", "weekly", "monthly", "none", "", "yearly", "Daily"});
    r.interval = pick<std::int64_t>({-3, 0, 1, 1, 1, 2, 3, 7, 400});
    for (int i = 0, n = static_cast<int>(between(0, 4)); i < n; ++i)
      r.weekdays.push_back(static_cast<std::uint32_t>(pick<std::int64_t>({0, 1, 2, 3, 4, 5, 6, 3, 9})));
    r.end = pick<std::string>({"never", "", "until", "until", "count", "count", "other"});
    // The end may lie up to five days before the first day. Both generated dates are drawn
    // whichever option is picked, so the choice does not shift later draws.
    r.until = pick<std::string>({day_text(first + between(-5, 900)), day_text(first + between(-5, 90)), "",
                                 "2026-04", "2026/04/01", "9999-99"});
    r.count = pick<std::int64_t>({-1, 0, 1, 3, 50, 5000});
    return r;
  }

  std::mt19937 rng_;
};

std::vector<MeetingDto> front_meetings(const std::vector<MeetingDto>& mail, unsigned seed) {
  // Some with the start and subject of a mail meeting, one with a bar in its start.
  std::mt19937 rng(seed);
  std::vector<MeetingDto> out;
  // Begins with the first meeting and moves on by 1 to 97 places, up to six entries, so that
  // copies come from different parts of the list.
  for (std::size_t i = 0; i < mail.size() && out.size() < 6; i += 1 + rng() % 97)
    out.push_back(MeetingDto{"front" + std::to_string(i), mail[i].subject, mail[i].start, "", "", "", ""});
  // Joined by a bar, this start and subject read "2026-03-10T10:00|x|y", just like a meeting at
  // 10:00 with the subject "x|y", which the generator also makes. A key that merely joins the two
  // would confuse them.
  out.push_back(MeetingDto{"odd", "y", "2026-03-10T10:00|x", "", "", "", ""});
  return out;
}

TEST(MeetingExpansion, TheCompactListIsTheListTheOldExpansionMade) {
  const Day today = *parse_day("2026-03-05");
  int meetings = 0;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    EventGenerator generate(seed);
    // Between 1 and 40 events: seed 39 gives 40 and seed 40 gives 1.
    const auto s = generate.make(today, 1 + static_cast<int>(seed % 40));
    const auto expected = oracle::compute_meetings(s.events, s.declined, s.accounts, today);
    const auto compact = compute_meetings(s.events, s.declined, s.accounts, today);
    // The size is compared first so that a missing or extra meeting shows as two numbers instead
    // of two long lists.
    ASSERT_EQ(compact.size(), expected.size()) << "seed " << seed;
    ASSERT_EQ(compact.to_list(), expected) << "seed " << seed;
    meetings += static_cast<int>(expected.size());

    // The JSON of "meetings:update", written straight from the compact form.
    const auto front = front_meetings(expected, seed);
    const auto kept_front = merge_front_meetings(nullptr, front);
    ASSERT_EQ(published_meetings_json(kept_front, compact),
              meeting_list_to_json(oracle::merge_published_meetings(nullptr, front, expected)))
        << "seed " << seed;
  }
  // Guards against a comparison of empty lists: two expansions that both give nothing would agree
  // on every seed.
  EXPECT_GT(meetings, 20'000);
}

TEST(MeetingExpansion, YearsPastFourDigitsWriteAsTheOldExpansionWroteThem) {
  // Today late in 9999: the horizon's days write their year with four digits, wrapped.
  const Day today = day_from_civil(9999, 10, 1);
  for (unsigned seed = 1; seed <= 40; ++seed) {
    EventGenerator generate(seed);
    auto s = generate.make(today, 20);
    const auto expected = oracle::compute_meetings(s.events, s.declined, s.accounts, today);
    const auto compact = compute_meetings(s.events, s.declined, s.accounts, today);
    ASSERT_EQ(compact.to_list(), expected) << "seed " << seed;
    ASSERT_EQ(published_meetings_json({}, compact), meeting_list_to_json(oracle::merge_published_meetings(nullptr, {}, expected)))
        << "seed " << seed;
  }
}

TEST(MeetingExpansion, ATickThatReadsOnlyTheMeetingsNearNowRingsWhatTheWholeListRang) {
  const Day today = *parse_day("2026-03-05");
  int rang = 0;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    EventGenerator generate(seed);
    const auto s = generate.make(today, 40);
    const auto compact = compute_meetings(s.events, s.declined, s.accounts, today);
    const auto whole = compact.to_list();

    desktop::ReminderState state;
    // The lead is 0, 25, 50 or 75 minutes, depending on the seed.
    state.settings.meetingAlertMinutes = static_cast<std::int64_t>(seed % 4) * 25;
    // Imported meetings that share keys with mail meetings take part in the dedupe.
    state.imported_meetings = front_meetings(whole, seed);
    // Marks one existing meeting as done, in the form of its id and the first ten characters of
    // its start, so that the done check is used too.
    if (!whole.empty()) state.meetings_done.push_back("outlook:" + whole[seed % whole.size()].id + ":" +
                                                      whole[seed % whole.size()].start.substr(0, 10));
    // Copied once the settings, imported meetings and done marks are in place and before the first
    // tick. Each side then writes its own alarm_until, and an alarm rung by one does not silence
    // the other.
    desktop::ReminderState old_state = state;
    // Ticks around the starts of the next weeks' meetings: before, at and after each window's edges.
    const std::int64_t lead_ms = alarm_lead_ms(state.settings.meetingAlertMinutes);
    std::vector<LocalMs> ticks;
    for (const auto& m : whole) {
      const LocalMs start = *parse_minute_time(m.start);
      // Takes starts from today up to 21 days on. The limit is tested before five ticks are added,
      // so there are never more than 605.
      if (start < local_at(today, 0) || start > local_at(today + 21, 0) || ticks.size() > 600) continue;
      // For a lead of 25 minutes, 1,500,000 ms, the ticks fall at -1,500,001, -1,500,000,
      // -750,000, 0 and 1 ms from the start: just outside, on and between the edges. With no lead
      // the middle three coincide, which repeats a tick and must not ring again.
      for (const LocalMs offset : {-lead_ms - 1, -lead_ms, -lead_ms / 2, LocalMs{0}, LocalMs{1}})
        ticks.push_back(start + offset);
    }
    // Time has to run forward, because each tick depends on the marks left by the ones before it,
    // and the windows of different meetings overlap.
    std::sort(ticks.begin(), ticks.end());
    for (const LocalMs now : ticks) {
      const std::int64_t now_ms = 1'772'700'000'000 + now;
      const TickReport report = decide_tick(state, compact, now, now_ms);
      // The old way gets the fully expanded list as its mail meetings, where decide_tick gets the
      // compact form.
      const AlarmSources sources{nullptr,
                                 old_state.imported_meetings,
                                 old_state.tasks,
                                 whole,
                                 old_state.meetings_done,
                                 old_state.settings.meetingAlertMinutes};
      const auto old_alarms = choose_meeting_alarms(sources, now, now_ms, old_state.alarm_until);
      ASSERT_EQ(report.alarms, old_alarms) << "seed " << seed << " at " << now;
      rang += static_cast<int>(old_alarms.size());
    }
    // The marks have to agree as well; a difference here could change a later tick even though all
    // alarms so far were the same.
    EXPECT_EQ(state.alarm_until, old_state.alarm_until);
  }
  // Without enough alarms the equality above would prove little.
  EXPECT_GT(rang, 200);
}

TEST(MeetingOccurrences, StartingBetweenGivesTheMeetingsOfTheStretchInListOrder) {
  const Day today = *parse_day("2026-03-05");
  EventGenerator generate(7);
  const auto s = generate.make(today, 60);
  const auto compact = compute_meetings(s.events, s.declined, s.accounts, today);
  const auto whole = compact.to_list();
  // local_at takes minutes after midnight, so both ends are at 09:00, twenty days apart, and cut
  // through the first and last day.
  const LocalMs from = local_at(today, 9 * 60), to = local_at(today + 20, 9 * 60);
  std::vector<MeetingDto> expected;
  // The expected list is filtered from the full one, which keeps its order, and both ends belong
  // to the stretch.
  for (const auto& m : whole)
    if (const auto start = *parse_minute_time(m.start); start >= from && start <= to) expected.push_back(m);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(compact.starting_between(from, to), expected);
  // An end before the beginning gives an empty list.
  EXPECT_EQ(compact.starting_between(from, from - 1), std::vector<MeetingDto>{});
}

}  // namespace
}  // namespace quorvel::meetings
