// Prints how fast compute_meetings expands 1,000 daily, weekly and monthly series over a year compared
// with libical's recurrence iterator on the same rules, and how long one reminder pass over 10,000
// tasks and 10,000 meetings takes. Goals: at least 10x libical's occurrences per second; a pass < 5 ms.
#include <libical/ical.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "desktop/reminders/meeting_alarms.hpp"
#include "desktop/reminders/meeting_list.hpp"
#include "desktop/reminders/task_reminders.hpp"

using namespace quorvel;
using namespace quorvel::reminders;
using namespace quorvel::datetime;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSeries = 1000;
constexpr int kRounds = 5;
const char* const kRfcDay[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

struct Series {
  MailEvent event;
  std::string rrule;  // the same rule for libical
};

// A deterministic mix: a third daily, a third weekly, a third monthly, with intervals 1 to 3.
std::vector<Series> make_series(Day today) {
  std::vector<Series> out;
  for (int i = 0; i < kSeries; ++i) {
    const Day first = today - 60 + (i * 7) % 90;
    const auto c = civil_from_day(first);
    const std::int64_t interval = 1 + i % 3;
    Series s;
    s.event.uid = "series-" + std::to_string(i);
    s.event.accountId = "acc";
    s.event.subject = "Reunión " + std::to_string(i);
    s.event.location = "Sala " + std::to_string(i % 10);
    s.event.link = "https://meet.example/" + std::to_string(i);
    char start[32];
    std::snprintf(start, sizeof start, "%04lld-%02u-%02uT%02d:%02d", static_cast<long long>(c.year), c.month, c.day,
                  8 + i % 10, (i * 5) % 60);
    s.event.start = start;
    RecurrenceDto rule;
    rule.interval = interval;
    s.rrule = "INTERVAL=" + std::to_string(interval);
    switch (i % 3) {
      case 0:
        rule.freq = "daily";
        s.rrule = "FREQ=DAILY;" + s.rrule;
        break;
      case 1: {
        rule.freq = "weekly";
        const std::uint32_t a = sunday_weekday(first), b = (a + 2) % 7;
        rule.weekdays = {a, b};
        s.rrule = "FREQ=WEEKLY;" + s.rrule + ";BYDAY=" + kRfcDay[std::min(a, b)] + "," + kRfcDay[std::max(a, b)] + ";WKST=MO";
        break;
      }
      default:
        rule.freq = "monthly";
        s.rrule = "FREQ=MONTHLY;" + s.rrule + ";BYMONTHDAY=" + std::to_string(c.day);
        break;
    }
    s.event.recurrence = rule;
    out.push_back(std::move(s));
  }
  return out;
}

// libical: every occurrence from the first day to the horizon (same cap of 3000 per series).
std::size_t expand_with_libical(const std::vector<Series>& series, Day horizon) {
  const auto h = civil_from_day(horizon);
  icaltimetype end = icaltime_null_time();
  end.year = static_cast<int>(h.year);
  end.month = static_cast<int>(h.month);
  end.day = static_cast<int>(h.day);
  end.hour = 23;
  end.minute = 59;
  std::size_t total = 0;
  for (const auto& s : series) {
    icalrecurrencetype rule = icalrecurrencetype_from_string(s.rrule.c_str());
    const auto start_ms = *parse_date_time(s.event.start);
    const auto c = civil_from_day(day_of(start_ms));
    icaltimetype dtstart = icaltime_null_time();
    dtstart.year = static_cast<int>(c.year);
    dtstart.month = static_cast<int>(c.month);
    dtstart.day = static_cast<int>(c.day);
    dtstart.hour = static_cast<int>(ms_of_day(start_ms) / 3'600'000);
    dtstart.minute = static_cast<int>(ms_of_day(start_ms) / 60'000 % 60);
    icalrecur_iterator* it = icalrecur_iterator_new(rule, dtstart);
    std::size_t made = 0;
    for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t) && made < kMaxOccurrencesPerSeries;
         t = icalrecur_iterator_next(it)) {
      if (icaltime_compare(t, end) > 0) break;
      ++made;
    }
    icalrecur_iterator_free(it);
    total += made;
  }
  return total;
}

template <typename F>
double best_seconds(F&& run) {
  double best = 1e300;
  for (int r = 0; r < kRounds; ++r) {
    const auto t0 = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

void expansion(Day today) {
  const auto series = make_series(today);
  std::vector<MailEvent> events;
  for (const auto& s : series) events.push_back(s.event);
  MailAccount account;
  account.id = "acc";
  account.email = "me@example.org";
  account.category = "Trabajo";
  const std::vector<MailAccount> accounts{account};

  std::size_t ours = 0, theirs = 0;
  const double ours_s = best_seconds([&] { ours = compute_meetings(events, {}, accounts, today).size(); });
  const double theirs_s = best_seconds([&] { theirs = expand_with_libical(series, today + kMeetingHorizonDays); });
  std::printf("expansion: %d series over a year: compute_meetings %zu occurrences in %.3f ms (%.0f/s)\n", kSeries, ours,
              ours_s * 1e3, ours / ours_s);
  std::printf("expansion: libical recurrence iterator %zu occurrences in %.3f ms (%.0f/s)\n", theirs, theirs_s * 1e3,
              theirs / theirs_s);
  std::printf("expansion: ratio %.1fx libical's occurrences per second (goal >= 10x)%s\n",
              (ours / ours_s) / (theirs / theirs_s), ours == theirs ? "" : "  [occurrence counts differ]");
}

void reminder_pass(Day today) {
  const LocalMs now = local_at(today, 10 * 60);
  std::vector<TaskDto> tasks;
  for (int i = 0; i < 10'000; ++i) {
    TaskDto t;
    t.id = "task-" + std::to_string(i);
    t.title = "Tarea " + std::to_string(i);
    t.status = "pending";
    t.repeatEvery = i % 2 ? 30 : 0;
    t.dueAt = format_day(today - 5 + i % 10) + (i % 4 ? "T12:00" : "");
    if (i % 5 == 0) t.startAt = format_day(today - 10 + i % 7);
    if (i % 7 == 0) t.recurrence = RecurrenceDto{"weekly", 1, {1, 3, 5}, "", "", 0};
    if (i % 11 == 0) t.kind = "meeting";
    t.progress = i % 100;
    tasks.push_back(std::move(t));
  }
  std::vector<MeetingDto> meetings;
  for (int i = 0; i < 10'000; ++i)
    meetings.push_back(MeetingDto{"mail:m" + std::to_string(i) + "|x", "Reunión " + std::to_string(i),
                                  format_minute_time(local_at(today + i % 30, 8 * 60 + i % 600)), "", "", "", ""});
  const std::vector<MeetingDto> imported;
  const std::vector<std::string> done{"outlook:mail:m3|x:" + format_day(today)};

  InstantMap notified, alarm_until;
  std::size_t shown = 0, rang = 0;
  const std::int64_t now_ms = 1'772'700'000'000;
  auto pass = [&](std::int64_t at_ms) {
    std::vector<PendingNotification> pending;
    collect_task_reminders(tasks, now, at_ms, notified, pending);
    const AlarmSources sources{nullptr, imported, tasks, meetings, done, 15};
    rang += choose_meeting_alarms(sources, now, at_ms, alarm_until).size();
    shown += pending.size();
  };
  const auto t0 = Clock::now();
  pass(now_ms);
  const double first = std::chrono::duration<double>(Clock::now() - t0).count();
  const double steady = best_seconds([&] { pass(now_ms + 20'000); });
  std::printf("reminder pass: 10,000 tasks and 10,000 meetings: first pass %.3f ms (%zu notifications, %zu alarms), "
              "later pass %.3f ms (goal < 5 ms)\n",
              first * 1e3, shown, rang, steady * 1e3);
}

}  // namespace

int main() {
  const Day today = day_from_civil(2026, 3, 5);
  expansion(today);
  reminder_pass(today);
  return 0;
}
