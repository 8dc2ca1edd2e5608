#include "desktop/reminders/task_reminders.hpp"

#include <algorithm>
#include <cmath>

#include "desktop/reminders/recurrence.hpp"

namespace quorvel::reminders {

namespace {

constexpr std::int64_t kEndOfDayFallbackMs = (23 * 3600 + 59 * 60 + 59) * 1000LL;

struct Candidate {
  std::string key;
  std::int64_t interval_minutes = 0;
  std::string title;
  std::string body;
};

std::string key_of(const std::string& id, const std::string& middle, std::int64_t interval) {
  return "task:" + id + ":" + middle + ":" + std::to_string(interval);
}

Candidate overdue(const TaskDto& task, Day due) {
  const std::int64_t interval = task.repeatEvery > 0 ? task.repeatEvery : kOverdueIntervalMinutes;
  return {key_of(task.id, task.dueAt, interval), interval, "Tarea vencida",
          task.title + " sigue pendiente (era " + format_day_month(due) + ")"};
}

Candidate due_today(const TaskDto& task, std::string key) {
  return {std::move(key), task.repeatEvery, "Tarea para hoy", task.title + " pendiente para hoy"};
}

Candidate range_reminder(const TaskDto& task, Day start, Day due, Day today) {
  const auto figures = range_progress(start, due, today, task.progress);
  Candidate c;
  if (task.repeatEvery > 0) {
    c.key = key_of(task.id, task.dueAt, task.repeatEvery);
    c.interval_minutes = task.repeatEvery;
  } else {
    c.key = "task:" + task.id + ":range:" + format_day(today);
    c.interval_minutes = kDailyIntervalMinutes;
  }
  c.body = "Día " + std::to_string(figures.day) + " de " + std::to_string(figures.total) + " · avance " +
           std::to_string(figures.progress) + "% (esperado " + std::to_string(figures.expected) + "%)";
  if (figures.progress + 10 < figures.expected) c.body += " · vas atrasado";
  if (figures.left == 1)
    c.body += " · queda 1 día";
  else if (figures.left > 1)
    c.body += " · quedan " + std::to_string(figures.left) + " días";
  c.title = (figures.left == 0 ? "Entrega hoy: " : "Avance: ") + task.title;
  return c;
}

std::optional<Candidate> task_candidate(const TaskDto& task, Day today, const std::string& today_text) {
  if (task.kind == "meeting") return std::nullopt;
  const auto due = parse_due_day(task.dueAt);
  if (!due) return std::nullopt;

  if (is_recurring(task.recurrence)) {
    if (!recurrence_matches(task.recurrence, *due, today)) return std::nullopt;
    if (std::find(task.completedDates.begin(), task.completedDates.end(), today_text) != task.completedDates.end())
      return std::nullopt;
    if (task.repeatEvery <= 0) return std::nullopt;
    return due_today(task, key_of(task.id, today_text, task.repeatEvery));
  }

  if (task.status == "completed") return std::nullopt;
  const auto start = parse_due_day(task.startAt);
  if (start && *start < *due) {
    if (today < *start) return std::nullopt;
    if (today <= *due) return range_reminder(task, *start, *due, today);
    Candidate late = overdue(task, *due);
    late.body += " · avance " + std::to_string(rounded_progress(task.progress)) + "%";
    return late;
  }
  if (today < *due) return std::nullopt;
  if (today == *due) {
    if (task.repeatEvery <= 0) return std::nullopt;
    return due_today(task, key_of(task.id, task.dueAt, task.repeatEvery));
  }
  return overdue(task, *due);
}

}  // namespace

bool inside_work_hours(const SettingsDto& settings, LocalMs now_local) {
  if (!settings.notifyInWorkHoursOnly) return true;
  const Day today = day_of(now_local);
  const std::uint32_t weekday = sunday_weekday(today);
  if (std::find(settings.workDays.begin(), settings.workDays.end(), weekday) == settings.workDays.end())
    return false;
  const auto start = parse_clock_minutes(settings.workStart);
  const auto end = parse_clock_minutes(settings.workEnd);
  const std::int64_t start_ms = start ? *start * kMsPerMinute : 0;
  const std::int64_t end_ms = end ? *end * kMsPerMinute : kEndOfDayFallbackMs;
  const std::int64_t now = ms_of_day(now_local);
  return start_ms <= now && now <= end_ms;
}

std::int64_t rounded_progress(double progress) {
  if (std::isnan(progress)) return 0;
  return static_cast<std::int64_t>(std::clamp(std::round(progress), 0.0, 100.0));
}

RangeProgress range_progress(Day start, Day due, Day today, double progress) {
  RangeProgress r;
  r.total = (due - start) + 1;
  r.day = (today - start) + 1;
  r.left = due - today;
  r.progress = rounded_progress(progress);
  r.expected = static_cast<std::int64_t>(std::round(static_cast<double>(r.day) / static_cast<double>(r.total) * 100.0));
  return r;
}

void collect_task_reminders(const std::vector<TaskDto>& tasks, LocalMs now_local, std::int64_t now_ms,
                            InstantMap& notified, std::vector<PendingNotification>& pending) {
  const Day today = day_of(now_local);
  const std::string today_text = format_day(today);
  for (const auto& task : tasks) {
    auto candidate = task_candidate(task, today, today_text);
    if (!candidate) continue;
    auto [entry, fresh] = notified.try_emplace(std::move(candidate->key), now_ms);
    if (!fresh) {
      const std::int64_t gap = saturating_mul(candidate->interval_minutes, kMsPerMinute);
      if (saturating_sub(now_ms, entry->second) < gap) continue;
      entry->second = now_ms;
    }
    pending.push_back({std::move(candidate->title), std::move(candidate->body)});
  }
}

std::optional<std::string> notification_sound(const std::string& setting) {
  if (setting == "none") return std::nullopt;
  return setting.empty() ? std::string("Default") : setting;
}

}  // namespace quorvel::reminders
