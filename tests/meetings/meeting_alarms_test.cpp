/*
 * Checks which meetings ring at a given moment. choose_meeting_alarms takes candidates from the
 * outlook, imported, task and mail lists, keeps the first of those that share start and subject,
 * drops the ones marked done, and rings the rest inside the window before their start. What has
 * rung or been snoozed is remembered in a map that the caller keeps from one tick to the next.
 * Tick bundles these inputs and that map for the tests; snooze_end and meetings_of_tasks_today,
 * which supply snooze times and task meetings, are also tested directly.
 */
#include "desktop/meetings/meeting_alarms.hpp"

#include <gtest/gtest.h>

namespace quorvel::meetings {

using namespace datetime;
using reminders::InstantMap;
namespace {

// The text must be readable, since the result is dereferenced unchecked.
LocalMs at(const char* text) { return *parse_date_time(text); }

MeetingDto meeting(std::string id, std::string start, std::string subject = "Comité") {
  return MeetingDto{std::move(id), std::move(subject), std::move(start), "", "", "", ""};
}

// Title and link are derived from the id, so "a" gives "Llamada a". Tests that need another state
// change single fields afterwards.
TaskDto meeting_task(std::string id, std::string due) {
  TaskDto t;
  t.id = std::move(id);
  t.kind = "meeting";
  t.title = "Llamada " + t.id;
  t.notes = "Sala 4";
  t.link = "https://meet.example/" + t.id;
  t.dueAt = std::move(due);
  t.status = "pending";
  return t;
}

// alarm_until lives as long as the object: a second ring() on the same Tick sees the marks of the
// first, while a copy goes on with a map of its own.
struct Tick {
  std::vector<MeetingDto> outlook, imported, mail;
  std::vector<TaskDto> tasks;
  std::vector<std::string> done;
  bool outlook_enabled = true;
  std::int64_t lead = 10;
  InstantMap alarm_until;

  // Two clocks are passed: local time is held against the window, and now_ms against the end of a
  // snooze.
  std::vector<std::string> ring(LocalMs now_local, std::int64_t now_ms = 1'000) {
    // A null list stands for outlook being switched off, which differs from an empty one only in
    // how it is passed.
    const AlarmSources sources{outlook_enabled ? &outlook : nullptr, imported, tasks, mail, done, lead};
    std::vector<std::string> ids;
    for (const auto& m : choose_meeting_alarms(sources, now_local, now_ms, alarm_until)) ids.push_back(m.id);
    return ids;
  }
};

using Ids = std::vector<std::string>;

TEST(MeetingAlarms, WindowBoundsAreInclusiveToTheFraction) {
  // For a start at 10:00 and a lead of 10 the window runs from 09:50:00.000 to 10:00:00.000, both
  // ends included. A negative lead acts like zero and rings at the start alone. The largest lead
  // would overflow if it were simply turned into milliseconds, so it has to be capped and still
  // reach back to 1970.
  const struct {
    std::int64_t lead;
    const char* now;
    std::int64_t extra_ms;
    bool rings;
  } cases[] = {
      {10, "2026-03-05T09:49:59", 999, false}, {10, "2026-03-05T09:50", 0, true},
      {10, "2026-03-05T09:55:30", 0, true},    {10, "2026-03-05T10:00", 0, true},
      {10, "2026-03-05T10:00", 500, false},    {0, "2026-03-05T10:00", 0, true},
      {0, "2026-03-05T09:59:59", 999, false},  {0, "2026-03-05T10:00", 1, false},
      {-5, "2026-03-05T09:58", 0, false},      {-5, "2026-03-05T10:00", 0, true},
      {std::numeric_limits<std::int64_t>::max(), "1970-01-01T00:00", 0, true},
  };
  for (const auto& c : cases) {
    Tick tick;
    tick.lead = c.lead;
    tick.mail = {meeting("m", "2026-03-05T10:00")};
    EXPECT_EQ(tick.ring(at(c.now) + c.extra_ms).size(), c.rings ? 1u : 0u) << c.lead << " " << c.now << "+" << c.extra_ms;
  }
}

TEST(MeetingAlarms, RingsOnceUntilSnoozed) {
  Tick tick;
  tick.mail = {meeting("m", "2026-03-05T10:00:00")};
  const std::int64_t t0 = 1'772'700'000'000;
  EXPECT_EQ(tick.ring(at("2026-03-05T09:50"), t0), Ids{"m"});
  EXPECT_EQ(tick.alarm_until.at("m"), kRang);
  EXPECT_TRUE(tick.ring(at("2026-03-05T09:51"), t0 + 60'000).empty());

  // Snoozed at t0 + 60,000 for five minutes, the alarm is due at t0 + 360,000: one millisecond
  // earlier it is silent, and then it rings at 09:56, still inside the window.
  tick.alarm_until["m"] = snooze_end(t0 + 60'000, 5);
  EXPECT_TRUE(tick.ring(at("2026-03-05T09:55:59"), t0 + 359'999).empty());
  EXPECT_EQ(tick.ring(at("2026-03-05T09:56"), t0 + 360'000), Ids{"m"});

  // A snooze that ends after the start gives no further alarm.
  tick.alarm_until["m"] = snooze_end(t0 + 360'000, 5);
  // The snooze ends at 360,000 + 300,000 = 660,000, so it is over by now; the closed window keeps
  // the meeting silent.
  EXPECT_TRUE(tick.ring(at("2026-03-05T10:01"), t0 + 660'000).empty());
}

// A snooze lasts at least one minute, so 0 and -3 count as 1, and an end too large for the type
// stops at its maximum instead of wrapping.
TEST(MeetingAlarms, SnoozeEnds) {
  const std::int64_t t = 1'772'700'000'000;
  EXPECT_EQ(snooze_end(t, 5), t + 300'000);
  for (std::int64_t minutes : {0, -3, 1}) EXPECT_EQ(snooze_end(t, minutes), t + 60'000) << minutes;
  EXPECT_EQ(snooze_end(t, std::numeric_limits<std::int64_t>::max()), std::numeric_limits<std::int64_t>::max());
}

TEST(MeetingAlarms, CandidatesDedupeAndDoneMarks) {
  Tick tick;
  tick.outlook = {meeting("o1", "2026-03-05T10:00")};
  tick.imported = {meeting("i1", "2026-03-05T10:00"), meeting("i2", "2026-03-05T10:00", "Otra")};
  // "bad" has a date but no time and cannot ring. m1 shares start and subject with o1 and i1, so
  // it yields to them.
  tick.mail = {meeting("bad", "2026-03-05"), meeting("m1", "2026-03-05T10:00")};
  // Rings on a copy, so that the marks it leaves do not silence the variants made from tick below.
  EXPECT_EQ(Tick(tick).ring(at("2026-03-05T09:55")), (Ids{"o1", "i2"}));

  auto marked = tick;
  // A done mark is "outlook:", the id and the day of the start. The same mark with another day,
  // further down, has no effect.
  marked.done = {"outlook:o1:2026-03-05"};
  EXPECT_EQ(marked.ring(at("2026-03-05T09:55")), Ids{"i2"}) << "the first of a start and subject wins even when done";

  auto disabled = tick;
  disabled.outlook_enabled = false;
  EXPECT_EQ(disabled.ring(at("2026-03-05T09:55")), (Ids{"i1", "i2"}));

  auto other_day = tick;
  other_day.done = {"outlook:o1:2026-03-04"};
  EXPECT_EQ(other_day.ring(at("2026-03-05T09:55")), (Ids{"o1", "i2"}));
}

TEST(MeetingAlarms, MeetingKindTasksOfToday) {
  const Day today = *parse_day("2026-03-05");
  auto recurring = meeting_task("r", "2026-02-02T16:45");
  // Weekly on weekday 4, Thursday when Sunday is 0, which 2026-03-05 is. The occurrence takes its
  // day from today and its time, 16:45, from the due date in February.
  recurring.recurrence = {"weekly", 1, {4}, "", "", 0};
  auto recurring_done = recurring;
  recurring_done.id = "rd";
  recurring_done.completedDates = {"2026-03-05"};
  auto completed = meeting_task("c", "2026-03-05T11:00");
  completed.status = "completed";
  auto plain_kind = meeting_task("p", "2026-03-05T11:00");
  plain_kind.kind = "task";

  // Four of the nine tasks give meetings, in input order: "a", "d", "s" and "r". A due date
  // without a time becomes 09:00 and seconds are cut off. An unreadable time, another day, an
  // occurrence completed today, a completed task and another kind are left out.
  const auto meetings = meetings_of_tasks_today(
      {meeting_task("a", "2026-03-05T14:30"), meeting_task("d", "2026-03-05"), meeting_task("s", "2026-03-05T07:05:09"),
       meeting_task("x", "2026-03-05Tzz:zz:zz"), meeting_task("y", "2026-03-06T10:00"), recurring, recurring_done,
       completed, plain_kind},
      today);
  ASSERT_EQ(meetings.size(), 4u);
  EXPECT_EQ(meetings[0], (MeetingDto{"task:a|20260305", "Llamada a", "2026-03-05T14:30", "Sala 4",
                                     "https://meet.example/a", "", ""}));
  EXPECT_EQ(meetings[1].start, "2026-03-05T09:00");
  EXPECT_EQ(meetings[2].start, "2026-03-05T07:05");
  EXPECT_EQ(meetings[3].id, "task:r|20260305");
  EXPECT_EQ(meetings[3].start, "2026-03-05T16:45");

  Tick tick;
  tick.tasks = {meeting_task("a", "2026-03-05T14:30")};
  tick.mail = {meeting("m", "2026-03-05T14:30", "Llamada a")};
  EXPECT_EQ(tick.ring(at("2026-03-05T14:25")), Ids{"task:a|20260305"}) << "tasks come before mail meetings";
}

}  // namespace
}  // namespace quorvel::meetings
