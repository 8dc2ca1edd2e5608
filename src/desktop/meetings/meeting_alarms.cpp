/*
 * Picks the meetings that ring at one tick: tasks occurring today become meetings, then up to four
 * lists pass the same filters in a fixed order. The caller's alarm_until carries what has rung
 * from tick to tick, while the duplicate check starts empty at each call. The alarm window
 * compares local time, the snooze compares now_ms.
 */
#include "desktop/meetings/meeting_alarms.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "desktop/reminders/recurrence.hpp"

namespace quorvel::meetings {

using namespace datetime;
using reminders::InstantMap;
using reminders::is_recurring;
using reminders::recurrence_matches;

namespace {

// A meeting's start and subject texts, viewed in the candidate lists for the length of one tick.
struct StartSubject {
  // Views only: the lists they point into must outlive the set that holds them and stay unchanged
  // meanwhile.
  std::string_view start;
  std::string_view subject;
  bool operator==(const StartSubject&) const = default;
};

struct StartSubjectHash {
  std::size_t operator()(const StartSubject& k) const {
    const std::size_t a = std::hash<std::string_view>{}(k.start);
    // Mixed unevenly rather than by a plain xor, so that swapping the two texts does not give the
    // same hash.
    return a ^ (std::hash<std::string_view>{}(k.subject) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};

}  // namespace

MeetingDto meeting_of_task(const TaskDto& task, Day today) {
  std::int64_t minutes = kDefaultMeetingMinutes;
  // The clock sits at characters 11 to 15, as in 2024-05-06T14:30, which gives 870 minutes. A
  // shorter or unreadable text leaves the default of 540, 9:00.
  if (task.dueAt.size() >= 16)
    if (const auto clock = parse_clock_minutes(std::string_view(task.dueAt).substr(11, 5))) minutes = *clock;
  // The day is part of the id, so a recurring task gets a fresh id, and can ring anew, on each day
  // it occurs.
  return MeetingDto{"task:" + task.id + "|" + format_compact_day(today), task.title,
                    format_minute_time(local_at(today, minutes)), task.notes, task.link, "", ""};
}

std::vector<MeetingDto> meetings_of_tasks_today(const std::vector<TaskDto>& tasks, Day today) {
  std::vector<MeetingDto> out;
  std::string today_text;
  for (const auto& task : tasks) {
    if (task.kind != "meeting") continue;
    const auto due = parse_due_day(task.dueAt);
    if (!due) continue;
    bool occurs = false;
    if (is_recurring(task.recurrence)) {
      if (today_text.empty()) today_text = format_day(today);
      // A recurring task is finished day by day through completedDates; its status is not looked
      // at.
      occurs = recurrence_matches(task.recurrence, *due, today) &&
               std::find(task.completedDates.begin(), task.completedDates.end(), today_text) == task.completedDates.end();
    } else {
      occurs = *due == today && task.status != "completed";
    }
    if (occurs) out.push_back(meeting_of_task(task, today));
  }
  return out;
}

std::vector<MeetingDto> choose_meeting_alarms(const AlarmSources& sources, LocalMs now_local, std::int64_t now_ms,
                                              InstantMap& alarm_until) {
  const std::int64_t lead_ms = alarm_lead_ms(sources.alert_minutes);
  const std::unordered_set<std::string_view> done(sources.meetings_done.begin(), sources.meetings_done.end());
  const auto task_meetings = meetings_of_tasks_today(sources.tasks, day_of(now_local));

  std::vector<MeetingDto> ringing;
  std::unordered_set<StartSubject, StartSubjectHash> seen;
  seen.reserve((sources.outlook ? sources.outlook->size() : 0) + sources.imported.size() + task_meetings.size() +
               sources.mail.size());
  auto consider = [&](const std::vector<MeetingDto>& list) {
    for (const auto& m : list) {
      const auto start = parse_date_time(m.start);
      if (!start) continue;
      // Recorded before the tests below, so a twin in a later list stays out even when this one
      // does not ring, for instance because it is marked done.
      if (!seen.insert(StartSubject{m.start, m.subject}).second) continue;
      // The window before the done mark: both only filter, and the window is the cheaper test.
      if (now_local < saturating_sub(*start, lead_ms) || now_local > *start) continue;
      // The "outlook:" prefix is part of the done key for meetings from every list, not just
      // Outlook's.
      if (!done.empty() && done.contains("outlook:" + m.id + ":" + format_day(day_of(*start)))) continue;
      auto until = alarm_until.find(m.id);
      // kRang is the largest value, so a rung meeting stays quiet until its entry is lowered, as
      // to a snooze end, or removed.
      if (until != alarm_until.end() && now_ms < until->second) continue;
      alarm_until.insert_or_assign(m.id, kRang);
      ringing.push_back(m);
    }
  };
  // The order decides which of two meetings with the same start and subject is kept, and with it
  // whose id is recorded.
  if (sources.outlook) consider(*sources.outlook);
  consider(sources.imported);
  consider(task_meetings);
  consider(sources.mail);
  return ringing;
}

std::int64_t alarm_lead_ms(std::int64_t alert_minutes) {
  // Saturates instead of overflowing: 10 gives 600000, and a negative setting gives 0.
  return saturating_mul(alert_minutes > 0 ? alert_minutes : 0, kMsPerMinute);
}

std::int64_t snooze_end(std::int64_t now_ms, std::int64_t minutes) {
  return saturating_add(now_ms, saturating_mul(minutes >= 2 ? minutes : 1, kMsPerMinute));
}

}  // namespace quorvel::meetings
