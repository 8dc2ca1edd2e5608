/*
 * Checks which task reminders fall due, the wording they get and the key each is remembered under.
 * collect_task_reminders works with two times: the local time decides the day and the text, while
 * a separate instant in milliseconds decides whether enough time has passed to tell a reminder
 * again. It appends to the pending list and stores the instant per key in a map that the caller
 * carries from one call to the next. The table cases start from an empty map, so nothing holds
 * them back; the resend tests keep one map across calls. Work hours and the choice of sound are
 * tested on their own.
 */
#include "desktop/reminders/task_reminders.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorvel::reminders {

using namespace datetime;
namespace {

// The text must parse, since the result is dereferenced unchecked.
LocalMs at(const char* text) { return *parse_date_time(text); }

// repeat_every is in minutes and 0 means no interval. The due date stays text because the
// reminder's key contains it exactly as written.
TaskDto task(std::string id, std::string due, std::int64_t repeat_every = 0) {
  TaskDto t;
  t.id = std::move(id);
  // Reads t.id and not the parameter, which has just been moved from.
  t.title = "Informe " + t.id;
  t.dueAt = std::move(due);
  t.status = "pending";
  t.repeatEvery = repeat_every;
  return t;
}

// A task with a start counts as a range only if its start day parses and comes before the due day;
// otherwise the rules for plain tasks apply.
TaskDto range(std::string id, std::string start, std::string due, double progress, std::int64_t repeat_every = 0) {
  TaskDto t = task(std::move(id), std::move(due), repeat_every);
  t.startAt = std::move(start);
  t.progress = progress;
  return t;
}

// The due date is the day the rule counts from: every 3 days from 1 March gives 1, 4 and 7 March,
// so 5 March is an off day.
TaskDto recurring(std::string id, std::string due, RecurrenceDto rule, std::int64_t repeat_every) {
  TaskDto t = task(std::move(id), std::move(due), repeat_every);
  t.recurrence = std::move(rule);
  return t;
}

struct Outcome {
  std::vector<PendingNotification> pending;
  InstantMap notified;
};

// Collects once with an empty map. The default instant has no relation to now, which does no harm
// because only differences between instants matter.
Outcome run(const std::vector<TaskDto>& tasks, const char* now, std::int64_t now_ms = 1'000'000'000'000) {
  Outcome o;
  collect_task_reminders(tasks, at(now), now_ms, o.notified, o.pending);
  return o;
}

struct RuleCase {
  const char* what;
  TaskDto task;
  const char* now;
  // Empty means that there must be neither a notification nor a key.
  std::optional<PendingNotification> expected;
  // Left null where the row is only about the text; the key is then not checked.
  const char* key = nullptr;
};

// Range days count from 1 with both ends included: from 1 to 10 March, 6 March is day 6 of 10, so
// 60% is expected. A task is late when it is more than 10 points behind, so 20% is late and 50% is
// not. Without an interval the key of a running range holds today's date, giving one message a
// day; with one it holds the due date and the minutes. A plain task speaks on its due day only if
// it has an interval, but once overdue it speaks anyway, every 120 minutes by default.
const RuleCase kRuleCases[] = {
    {"plain due today without interval", task("t1", "2026-03-05T10:00"), "2026-03-05T12:00", std::nullopt},
    {"plain due today with interval", task("t1", "2026-03-05T10:00", 30), "2026-03-05T12:00",
     PendingNotification{"Tarea para hoy", "Informe t1 pendiente para hoy"}, "task:t1:2026-03-05T10:00:30"},
    {"plain before its day", task("t1", "2026-03-06", 30), "2026-03-05T12:00", std::nullopt},
    {"overdue without interval", task("t1", "2026-03-05"), "2026-03-06T08:00",
     PendingNotification{"Tarea vencida", "Informe t1 sigue pendiente (era 05/03)"}, "task:t1:2026-03-05:120"},
    {"overdue with interval", task("t1", "2026-03-05T09:00:00", 30), "2026-04-01T08:00",
     PendingNotification{"Tarea vencida", "Informe t1 sigue pendiente (era 05/03)"}, "task:t1:2026-03-05T09:00:00:30"},
    {"completed is silent", [] { auto t = task("t1", "2026-03-01"); t.status = "completed"; return t; }(),
     "2026-03-06T08:00", std::nullopt},
    {"meeting kind belongs to the alarms", [] { auto t = task("t1", "2026-03-01"); t.kind = "meeting"; return t; }(),
     "2026-03-06T08:00", std::nullopt},
    {"other kinds are tasks", [] { auto t = task("t1", "2026-03-01"); t.kind = "errand"; return t; }(),
     "2026-03-06T08:00", PendingNotification{"Tarea vencida", "Informe t1 sigue pendiente (era 01/03)"}},
    {"unparsable due day", task("t1", "05/03/2026"), "2026-03-06T08:00", std::nullopt},
    {"recurring daily with interval", recurring("r", "2026-03-01", {"daily", 1, {}, "", "", 0}, 45), "2026-03-05T08:00",
     PendingNotification{"Tarea para hoy", "Informe r pendiente para hoy"}, "task:r:2026-03-05:45"},
    {"recurring without interval never", recurring("r", "2026-03-01", {"daily", 1, {}, "", "", 0}, 0),
     "2026-03-05T08:00", std::nullopt},
    {"recurring off day", recurring("r", "2026-03-01", {"daily", 3, {}, "", "", 0}, 45), "2026-03-05T08:00", std::nullopt},
    {"recurring done today ignores status",
     [] {
       auto t = recurring("r", "2026-03-01", {"daily", 1, {}, "", "", 0}, 45);
       // Today's date in completedDates silences the task while its status is still pending, so
       // the date alone is the reason.
       t.completedDates = {"2026-03-05"};
       return t;
     }(),
     "2026-03-05T08:00", std::nullopt},
    {"recurring completed status still notifies",
     [] {
       auto t = recurring("r", "2026-03-01", {"daily", 1, {}, "", "", 0}, 45);
       // For a recurring task the status does not count, and having been done yesterday does not
       // cover today.
       t.status = "completed";
       t.completedDates = {"2026-03-04"};
       return t;
     }(),
     "2026-03-05T08:00", PendingNotification{"Tarea para hoy", "Informe r pendiente para hoy"}},
    {"range behind with days left", range("g", "2026-03-01", "2026-03-10", 20), "2026-03-06T08:00",
     PendingNotification{"Avance: Informe g", "Día 6 de 10 · avance 20% (esperado 60%) · vas atrasado · quedan 4 días"},
     "task:g:range:2026-03-06"},
    {"range one day left", range("g", "2026-03-01", "2026-03-10", 90), "2026-03-09T08:00",
     PendingNotification{"Avance: Informe g", "Día 9 de 10 · avance 90% (esperado 90%) · queda 1 día"}},
    {"range due today", range("g", "2026-03-01", "2026-03-10", 100), "2026-03-10T08:00",
     PendingNotification{"Entrega hoy: Informe g", "Día 10 de 10 · avance 100% (esperado 100%)"}},
    {"range ten points behind is not late", range("g", "2026-03-01", "2026-03-10", 50), "2026-03-06T08:00",
     PendingNotification{"Avance: Informe g", "Día 6 de 10 · avance 50% (esperado 60%) · quedan 4 días"}},
    {"range with interval uses the due key", range("g", "2026-03-01", "2026-03-10T18:00", 50, 60), "2026-03-06T08:00",
     PendingNotification{"Avance: Informe g", "Día 6 de 10 · avance 50% (esperado 60%) · quedan 4 días"},
     "task:g:2026-03-10T18:00:60"},
    {"range first day", range("g", "2026-03-01T09:00", "2026-03-03", 0), "2026-03-01T08:00",
     PendingNotification{"Avance: Informe g", "Día 1 de 3 · avance 0% (esperado 33%) · vas atrasado · quedan 2 días"}},
    {"range before its start", range("g", "2026-03-02", "2026-03-10", 0), "2026-03-01T08:00", std::nullopt},
    {"range past due", range("g", "2026-03-01", "2026-03-10", 12.5), "2026-03-12T08:00",
     PendingNotification{"Tarea vencida", "Informe g sigue pendiente (era 10/03) · avance 13%"}, "task:g:2026-03-10:120"},
    {"start on the due day is plain", range("g", "2026-03-10", "2026-03-10", 10), "2026-03-10T08:00", std::nullopt},
    {"start after the due day is plain", range("g", "2026-03-12", "2026-03-10", 10), "2026-03-11T08:00",
     PendingNotification{"Tarea vencida", "Informe g sigue pendiente (era 10/03)"}},
    {"unparsable start is plain", range("g", "mañana", "2026-03-10", 10), "2026-03-11T08:00",
     PendingNotification{"Tarea vencida", "Informe g sigue pendiente (era 10/03)"}},
};

TEST(TaskRules, Table) {
  for (const auto& c : kRuleCases) {
    const auto o = run({c.task}, c.now);
    if (!c.expected) {
      EXPECT_TRUE(o.pending.empty()) << c.what;
      // A key stored without a message would hold back a later reminder that nobody had seen.
      EXPECT_TRUE(o.notified.empty()) << c.what;
      continue;
    }
    // Must be fatal, because the next line reads pending[0]. The first row with a wrong count
    // therefore ends the whole table.
    ASSERT_EQ(o.pending.size(), 1u) << c.what;
    EXPECT_EQ(o.pending[0], *c.expected) << c.what;
    if (c.key) {
      EXPECT_TRUE(o.notified.contains(c.key)) << c.what << ": " << o.notified.begin()->first;
    }
  }
}

TEST(TaskRules, ProgressRounding) {
  // Progress is rounded with halves going up and kept within 0 to 100. NaN counts as 0 and the
  // infinities land on the bounds.
  const struct {
    double progress;
    std::int64_t p;
  } cases[] = {{104.6, 100}, {-3, 0}, {12.5, 13}, {12.49, 12}, {99.5, 100}, {-0.5, 0},
               {std::nan(""), 0}, {std::numeric_limits<double>::infinity(), 100},
               {-std::numeric_limits<double>::infinity(), 0}};
  for (const auto& c : cases) EXPECT_EQ(rounded_progress(c.progress), c.p) << c.progress;
  // e = day ÷ total × 100, halves away from zero: day 1 of 8 is 12.5 → 13.
  EXPECT_EQ(range_progress(0, 7, 0, 0).expected, 13);
  // The arguments are first day, last day, today and progress, so this is day 2 of 3: 66.7 rounds
  // to 67.
  EXPECT_EQ(range_progress(0, 2, 1, 0).expected, 67);
}

// An overdue task without an interval repeats after 120 minutes, which is 7,200,000 ms: one
// millisecond less is held back, the exact value is sent. The pending list grows over the calls,
// so its size counts the messages sent so far.
TEST(TaskRules, ResendRuleIsInclusiveAndPerKey) {
  const std::int64_t t0 = 1'772'700'000'000;
  InstantMap notified;
  std::vector<PendingNotification> pending;
  const std::vector<TaskDto> tasks = {task("late", "2026-03-01")};

  collect_task_reminders(tasks, at("2026-03-05T08:00"), t0, notified, pending);
  collect_task_reminders(tasks, at("2026-03-05T09:59"), t0 + 7'199'999, notified, pending);
  EXPECT_EQ(pending.size(), 1u);
  // A reminder that is held back leaves the stored instant alone. If each attempt renewed it,
  // frequent ticks would postpone the next message forever.
  EXPECT_EQ(notified.at("task:late:2026-03-01:120"), t0);

  collect_task_reminders(tasks, at("2026-03-05T10:00"), t0 + 7'200'000, notified, pending);
  EXPECT_EQ(pending.size(), 2u);
  EXPECT_EQ(notified.at("task:late:2026-03-01:120"), t0 + 7'200'000);

  // A new dueAt text is a new key, due at once; the old key stays.
  collect_task_reminders({task("late", "2026-03-01T08:00")}, at("2026-03-05T10:01"), t0 + 7'260'000, notified, pending);
  EXPECT_EQ(pending.size(), 3u);
  EXPECT_EQ(notified.size(), 2u);
}

TEST(TaskRules, IntervalsOfAPlainTaskAcrossItsDueDay) {
  // Every 30 minutes on its due day and afterwards.
  const std::int64_t t0 = 1'772'700'000'000;
  InstantMap notified;
  std::vector<PendingNotification> pending;
  const std::vector<TaskDto> tasks = {task("t", "2026-03-05", 30)};
  collect_task_reminders(tasks, at("2026-03-05T08:00"), t0, notified, pending);
  collect_task_reminders(tasks, at("2026-03-05T08:29"), t0 + 29 * 60'000, notified, pending);
  collect_task_reminders(tasks, at("2026-03-05T08:30"), t0 + 30 * 60'000, notified, pending);
  // The local time moves on by a day but the instant only by half an hour since the last message.
  // That is enough to send again, and the local date turns the text into the overdue one under the
  // same key.
  collect_task_reminders(tasks, at("2026-03-06T08:30"), t0 + 60 * 60'000, notified, pending);
  ASSERT_EQ(pending.size(), 3u);
  EXPECT_EQ(pending[1].title, "Tarea para hoy");
  EXPECT_EQ(pending[2].title, "Tarea vencida");
}

TEST(TaskRules, HugeIntervalsSaturateInsteadOfWrapping) {
  InstantMap notified;
  std::vector<PendingNotification> pending;
  // This many minutes times 60,000 does not fit in 64 bits. A wrapped product would be -48,480 ms,
  // and the second call would then count as due; held at the maximum, the interval is never
  // reached.
  const std::vector<TaskDto> tasks = {task("t", "2026-03-01", std::numeric_limits<std::int64_t>::max() / 1000)};
  collect_task_reminders(tasks, at("2026-03-05T08:00"), 0, notified, pending);
  collect_task_reminders(tasks, at("2026-03-05T08:00"), std::numeric_limits<std::int64_t>::max() - 1, notified, pending);
  // A clock far behind the stored instant gives a negative elapsed time, which must not count as
  // due either.
  collect_task_reminders(tasks, at("2026-03-05T08:00"), std::numeric_limits<std::int64_t>::min(), notified, pending);
  EXPECT_EQ(pending.size(), 1u);
}

TEST(TaskRules, NotificationsFollowTheTaskOrder) {
  // b comes before a, so the order is that of the input and not of the ids.
  const auto o = run({task("b", "2026-03-01"), task("a", "2026-03-02")}, "2026-03-05T08:00");
  ASSERT_EQ(o.pending.size(), 2u);
  EXPECT_EQ(o.pending[0].body, "Informe b sigue pendiente (era 01/03)");
  EXPECT_EQ(o.pending[1].body, "Informe a sigue pendiente (era 02/03)");
}

// Many overdue tasks at once: the first three are told alone, the rest in one summary, wherever the
// tasks due today or in progress stand; every one of them counts as told for the resend rule.
TEST(TaskRules, ManyOverdueTasksEndInOneSummary) {
  struct Case {
    int overdue;
    std::vector<std::string> titles;
  };
  // A summary appears only when it covers at least two tasks: with four overdue the fourth is
  // still told alone, with five the last two are joined, and with 41 the summary covers 41 - 3 =
  // 38.
  const Case cases[] = {
      {3, {"Tarea vencida", "Tarea para hoy", "Tarea vencida", "Tarea vencida"}},
      {4, {"Tarea vencida", "Tarea para hoy", "Tarea vencida", "Tarea vencida", "Tarea vencida"}},
      {5, {"Tarea vencida", "Tarea para hoy", "Tarea vencida", "Tarea vencida", "2 tareas vencidas"}},
      {41, {"Tarea vencida", "Tarea para hoy", "Tarea vencida", "Tarea vencida", "38 tareas vencidas"}},
  };
  for (const auto& c : cases) {
    std::vector<TaskDto> tasks;
    for (int i = 0; i < c.overdue; ++i) {
      tasks.push_back(task("v" + std::to_string(i), "2026-03-01"));
      // A task due today placed after the first overdue one. It must keep its place and not use up
      // one of the three single messages. The interval is needed, as a plain task without one is
      // silent on its due day.
      if (i == 0) tasks.push_back(task("hoy", "2026-03-05", 30));
    }
    auto o = run(tasks, "2026-03-05T08:00");
    std::vector<std::string> titles;
    for (const auto& n : o.pending) titles.push_back(n.title);
    EXPECT_EQ(titles, c.titles) << c.overdue;
    // One key for each overdue task, including those named only in the summary, plus one for the
    // task due today.
    EXPECT_EQ(o.notified.size(), static_cast<std::size_t>(c.overdue + 1));
    std::vector<PendingNotification> again;
    // Only a minute has passed by the instant, less than both the 30 and the 120 minutes, so
    // nothing may be told again, whatever the local time says.
    collect_task_reminders(tasks, at("2026-03-05T08:30"), 1'000'000'000'000 + 60'000, o.notified, again);
    EXPECT_TRUE(again.empty()) << c.overdue;
  }
  const auto five = run({task("a", "2026-03-01"), task("b", "2026-03-01"), task("c", "2026-03-01"), task("d", "2026-03-01"),
                         task("e", "2026-03-01")},
                        "2026-03-05T08:00");
  // The first three are told alone, so the summary names only d and e.
  EXPECT_EQ(five.pending.back(), (PendingNotification{"2 tareas vencidas", "Informe d, Informe e"}));
}

TEST(TaskRules, TheSummaryListsTitlesAsFarAsTheyFit) {
  EXPECT_EQ(overdue_summary({"Uno"}), (PendingNotification{"1 tarea vencida", "Uno"}));
  const std::string long_title(150, 'x');
  const auto summary = overdue_summary({long_title, long_title, "corto"});
  EXPECT_EQ(summary.title, "3 tareas vencidas");
  // The second long title does not fit, so the list ends there with an ellipsis and the short
  // title after it is not listed either. The heading still counts all three.
  EXPECT_EQ(summary.body, long_title + ", …");
}

TEST(WorkHours, Table) {
  SettingsDto office;
  office.notifyInWorkHoursOnly = true;
  office.workDays = {1, 2, 3, 4, 5};
  office.workStart = "09:00";
  office.workEnd = "18:00";
  // Takes the settings by value, so each variant differs from office only in its own change.
  auto with = [](SettingsDto s, auto change) {
    change(s);
    return s;
  };
  const auto off = with(office, [](auto& s) { s.notifyInWorkHoursOnly = false; });
  const auto no_days = with(office, [](auto& s) { s.workDays.clear(); });
  // The hours do not wrap past midnight: a start later than the end leaves no time inside, neither
  // at 23:00 nor at 05:00.
  const auto overnight = with(office, [](auto& s) { s.workStart = "22:00"; s.workEnd = "06:00"; });
  // Neither text is a valid HH:MM, so each bound falls back on its own: the start to 00:00 and the
  // end to 23:59:59.
  const auto bad_bounds = with(office, [](auto& s) { s.workStart = "9:00"; s.workEnd = "18h"; });
  // Days are numbered from Sunday as 0, so Monday to Friday is 1 to 5.
  const auto sunday_too = with(office, [](auto& s) { s.workDays = {0}; });
  // 2026-03-05 is a Thursday, 2026-03-07 a Saturday, 2026-03-08 a Sunday.
  const struct {
    const char* what;
    SettingsDto settings;
    const char* now;
    // Added to the parsed time to test the bounds below one second. Both bounds are inclusive to
    // the millisecond: 18:00:00.000 is inside and 18:00:00.500 is not. The fallback end likewise
    // leaves out the rest of the day's last second.
    std::int64_t extra_ms;
    bool inside;
  } cases[] = {
      {"filter off", off, "2026-03-07T03:00", 0, true},
      {"start bound", office, "2026-03-05T09:00", 0, true},
      {"just before start", office, "2026-03-05T08:59:59", 999, false},
      {"end bound exactly", office, "2026-03-05T18:00", 0, true},
      {"half a second past the end", office, "2026-03-05T18:00", 500, false},
      {"saturday", office, "2026-03-07T10:00", 0, false},
      {"sunday as day 0", sunday_too, "2026-03-08T10:00", 0, true},
      {"no work days", no_days, "2026-03-05T10:00", 0, false},
      {"overnight leaves nothing late", overnight, "2026-03-05T23:00", 0, false},
      {"overnight leaves nothing early", overnight, "2026-03-05T05:00", 0, false},
      {"unparsable start is midnight", bad_bounds, "2026-03-05T00:00", 0, true},
      {"unparsable end is 23:59:59", bad_bounds, "2026-03-05T23:59:59", 0, true},
      {"past the fallback end", bad_bounds, "2026-03-05T23:59:59", 400, false},
  };
  for (const auto& c : cases) EXPECT_EQ(inside_work_hours(c.settings, at(c.now) + c.extra_ms), c.inside) << c.what;
}

// No value means a silent notification, which differs from an empty setting: that one plays the
// default sound. Other names pass through unchanged.
TEST(NotificationSound, NoneSilencesAndEmptyIsDefault) {
  EXPECT_EQ(notification_sound("none"), std::nullopt);
  EXPECT_EQ(notification_sound(""), "Default");
  EXPECT_EQ(notification_sound("IM"), "IM");
}

}  // namespace
}  // namespace quorvel::reminders
