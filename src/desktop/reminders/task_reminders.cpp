/*
 * Finds the tasks that are due for a reminder at this moment and writes their Spanish notification
 * texts. For each task, due_reminder picks a sort and a key, and the key is looked up in the
 * caller's notified map to see whether the repeat interval has passed. Those let through are
 * marked at once, and texts are made in a second run, where surplus overdue tasks are merged into
 * one summary. The key decides what counts as the same reminder, so changing its form makes stored
 * marks useless and reminders are told again. The caller must hold whatever lock protects the map.
 */
#include "desktop/reminders/task_reminders.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "desktop/reminders/recurrence.hpp"

namespace quorvel::reminders {

using namespace datetime;

namespace {

// This is 86,399,000 ms after midnight, or 23:59:59, and stands in for an end of work that cannot
// be read.
constexpr std::int64_t kEndOfDayFallbackMs = (23 * 3600 + 59 * 60 + 59) * 1000LL;

// What a task is due for, found before any text is made: most reminders are dropped by the resend
// rule, so the texts are only written for those that are shown.
enum class Sort { today, overdue, progress, late_range };

// For a recurring task, due holds the first day of the series and not today's occurrence. The
// start is filled only for the two range sorts, progress and late_range.
struct Due {
  Sort sort = Sort::today;
  std::int64_t interval_minutes = 0;
  Day due = 0;
  Day start = 0;
};

// key = "task:{id}:{middle}:{interval}", written into a reused buffer.
void write_key(std::string& key, const std::string& id, std::string_view middle, std::int64_t interval) {
  // The longest 64-bit number takes 20 characters with its sign, so the conversion cannot run out
  // of room and its error code needs no test.
  char number[24];
  const auto written = std::to_chars(number, number + sizeof number, interval);
  key.assign("task:").append(id).append(":").append(middle).append(":").append(number, written.ptr);
}

// An overdue task is repeated even without an interval of its own, whereas a one-day task due
// today stays silent without one.
std::int64_t overdue_interval(const TaskDto& task) {
  return task.repeatEvery > 0 ? task.repeatEvery : kOverdueIntervalMinutes;
}

// The reminder a task is due for today (with its key in `key`), or none.
std::optional<Due> due_reminder(const TaskDto& task, const TaskDays& days, Day today, const std::string& today_text,
                                std::string& key) {
  // Meetings get no notification here; decide_tick passes the same task list to the meeting
  // alarms.
  if (task.kind == "meeting") return std::nullopt;
  const auto& due = days.due;
  if (!due) return std::nullopt;

  // A recurring task is judged for today alone: a missed occurrence does not become overdue, and
  // completion is read from completedDates, not from the status. The key carries today's date, so
  // each occurrence starts with a fresh interval.
  if (is_recurring(task.recurrence)) {
    if (!recurrence_matches(task.recurrence, *due, today)) return std::nullopt;
    if (std::find(task.completedDates.begin(), task.completedDates.end(), today_text) != task.completedDates.end())
      return std::nullopt;
    if (task.repeatEvery <= 0) return std::nullopt;
    write_key(key, task.id, today_text, task.repeatEvery);
    return Due{Sort::today, task.repeatEvery, *due, 0};
  }

  if (task.status == "completed") return std::nullopt;
  const auto& start = days.start;
  // Only a start strictly before the due day makes a range; a missing, equal or later start is
  // treated as a single due day. With a start on the 3rd and a due day on the 7th, nothing is told
  // on the 2nd, progress is told from the 3rd to the 7th, and the task is late from the 8th.
  if (start && *start < *due) {
    if (today < *start) return std::nullopt;
    if (today > *due) {
      write_key(key, task.id, task.dueAt, overdue_interval(task));
      return Due{Sort::late_range, overdue_interval(task), *due, *start};
    }
    if (task.repeatEvery > 0) {
      write_key(key, task.id, task.dueAt, task.repeatEvery);
      return Due{Sort::progress, task.repeatEvery, *due, *start};
    }
    // Today's date in the key lets a new day tell the progress again, even if yesterday's
    // notification is less than the daily interval old.
    key.assign("task:").append(task.id).append(":range:").append(today_text);
    return Due{Sort::progress, kDailyIntervalMinutes, *due, *start};
  }
  if (today < *due) return std::nullopt;
  if (today == *due) {
    if (task.repeatEvery <= 0) return std::nullopt;
    write_key(key, task.id, task.dueAt, task.repeatEvery);
    return Due{Sort::today, task.repeatEvery, *due, 0};
  }
  // When repeatEvery is set, this is the same key as on the due day, so the interval runs on
  // across midnight. A changed due text or interval gives a new key and a reminder without
  // waiting.
  write_key(key, task.id, task.dueAt, overdue_interval(task));
  return Due{Sort::overdue, overdue_interval(task), *due, 0};
}

void append_number(std::string& out, std::int64_t n) {
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, written.ptr);
}

// The texts are joined in one buffer each: a first pass writes thousands of them.
std::string joined(std::initializer_list<std::string_view> parts) {
  // Adding up the sizes first means the text is allocated at most once.
  std::size_t size = 0;
  for (const auto part : parts) size += part.size();
  std::string out;
  out.reserve(size);
  for (const auto part : parts) out.append(part);
  return out;
}

PendingNotification progress_note(const TaskDto& task, const Due& due, Day today) {
  const auto figures = range_progress(due.start, due.due, today, task.progress);
  std::string body;
  body.reserve(96);
  body.append("Día ");
  append_number(body, figures.day);
  body.append(" de ");
  append_number(body, figures.total);
  body.append(" · avance ");
  append_number(body, figures.progress);
  body.append("% (esperado ");
  append_number(body, figures.expected);
  body.append("%)");
  // Being exactly ten points behind is still on time: with 50 expected, a progress of 40 adds
  // nothing and 39 adds the remark.
  if (figures.progress + 10 < figures.expected) body += " · vas atrasado";
  if (figures.left == 1) {
    body += " · queda 1 día";
  } else if (figures.left > 1) {
    body += " · quedan ";
    append_number(body, figures.left);
    body += " días";
  }
  return {joined({figures.left == 0 ? "Entrega hoy: " : "Avance: ", task.title}), std::move(body)};
}

PendingNotification texts_of(const TaskDto& task, const Due& due, Day today) {
  switch (due.sort) {
    case Sort::today:
      return {"Tarea para hoy", joined({task.title, " pendiente para hoy"})};
    case Sort::progress:
      return progress_note(task, due, today);
    case Sort::overdue:
    case Sort::late_range:
      break;
  }
  // Both late sorts arrive here and share this sentence; a late range also gets its progress
  // added.
  std::string body = joined({task.title, " sigue pendiente (era ", format_day_month(due.due), ")"});
  if (due.sort == Sort::late_range) {
    body += " · avance ";
    append_number(body, rounded_progress(task.progress));
    body += '%';
  }
  return {"Tarea vencida", std::move(body)};
}

}  // namespace

// An empty list of work days lets no day pass while the setting is on. Both ends of the hours
// count as inside: for 09:00 to 18:00, now must lie between 32,400,000 and 64,800,000 ms. An
// unreadable start means midnight.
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
  // NaN has to be caught first, since clamp would hand it on and converting it to an integer is
  // undefined. Infinite values are brought to 0 or 100 before the conversion.
  if (std::isnan(progress)) return 0;
  return static_cast<std::int64_t>(std::clamp(std::round(progress), 0.0, 100.0));
}

// Both end days count, so a range from the 1st to the 10th has 10 days; on the 5th that gives day
// 5, 5 days left and 50 percent expected. due_reminder asks for progress only when the start is
// before the due day and today lies within the range, so the total is at least 2 and the division
// is sound.
RangeProgress range_progress(Day start, Day due, Day today, double progress) {
  RangeProgress r;
  r.total = (due - start) + 1;
  r.day = (today - start) + 1;
  r.left = due - today;
  r.progress = rounded_progress(progress);
  r.expected = static_cast<std::int64_t>(std::round(static_cast<double>(r.day) / static_cast<double>(r.total) * 100.0));
  return r;
}

std::vector<TaskDays> task_days_of(const std::vector<TaskDto>& tasks) {
  std::vector<TaskDays> out;
  out.reserve(tasks.size());
  // A task without readable dates still gets an entry, which keeps the two lists equal in length
  // and order.
  for (const auto& task : tasks) out.push_back({parse_due_day(task.dueAt), parse_due_day(task.startAt)});
  return out;
}

void collect_task_reminders(const std::vector<TaskDto>& tasks, LocalMs now_local, std::int64_t now_ms,
                            InstantMap& notified, std::vector<PendingNotification>& pending) {
  // The fresh list has the same length as the tasks, so the other overload does not call back here
  // again.
  collect_task_reminders(tasks, task_days_of(tasks), now_local, now_ms, notified, pending);
}

void collect_task_reminders(const std::vector<TaskDto>& tasks, const std::vector<TaskDays>& days, LocalMs now_local,
                            std::int64_t now_ms, InstantMap& notified, std::vector<PendingNotification>& pending) {
  // Days not read from this list (one replaced without them) are read again.
  if (days.size() != tasks.size()) return collect_task_reminders(tasks, now_local, now_ms, notified, pending);
  const Day today = day_of(now_local);
  const std::string today_text = format_day(today);
  // One buffer serves all tasks. due_reminder may leave the previous task's key in it when it
  // returns none, so the key is read only after that test.
  std::string key;
  // The reminders the resend rule lets through, found first, so that the texts are written once
  // each into room made for all of them.
  struct Shown {
    std::size_t task;
    Due due;
  };
  std::vector<Shown> shown;
  std::size_t overdue = 0;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    const auto due = due_reminder(tasks[i], days[i], today, today_text, key);
    if (!due) continue;
    if (const auto last = notified.find(key); last != notified.end()) {
      // For a 30-minute interval, a gap of 1,799,999 ms is skipped and 1,800,000 ms is told. The
      // saturating product keeps a huge interval from wrapping round to a small or negative one.
      if (saturating_sub(now_ms, last->second) < saturating_mul(due->interval_minutes, kMsPerMinute)) continue;
      last->second = now_ms;
    } else {
      notified.emplace(key, now_ms);
    }
    // The mark is already set at this point, so tasks that end up in the summary also wait out
    // their interval.
    shown.push_back({i, *due});
    if (due->sort == Sort::overdue || due->sort == Sort::late_range) ++overdue;
  }
  // Past the first few, the overdue tasks are told in one summary, so that a start after a long
  // absence does not flood the desktop; a single one more is still told on its own, where it stands.
  const bool summary = overdue > kOverdueShownAlone + 1;
  // If N is the number shown alone, N + 1 overdue tasks give no summary, while N + 2 give N single
  // notifications and a summary of two.
  const std::size_t summed_count = summary ? overdue - kOverdueShownAlone : 0;
  std::vector<std::string_view> summed;
  summed.reserve(summed_count);
  // The summed tasks are part of shown, so adding before subtracting keeps this unsigned sum from
  // going below zero.
  pending.reserve(pending.size() + shown.size() - summed_count + (summary ? 1 : 0));
  std::size_t overdue_seen = 0;
  for (const auto& [index, due] : shown) {
    const TaskDto& task = tasks[index];
    // The counter rises only for the late sorts, so tasks due today or in progress do not use up
    // the places shown alone.
    if ((due.sort == Sort::overdue || due.sort == Sort::late_range) && ++overdue_seen > kOverdueShownAlone && summary) {
      // This is a view into the task's own title, so the list must stay unchanged until the
      // summary has been written.
      summed.push_back(task.title);
      continue;
    }
    pending.push_back(texts_of(task, due, today));
  }
  if (summary) pending.push_back(overdue_summary(summed));
}

PendingNotification overdue_summary(const std::vector<std::string_view>& titles) {
  std::string title;
  append_number(title, static_cast<std::int64_t>(titles.size()));
  title += titles.size() == 1 ? " tarea vencida" : " tareas vencidas";
  std::string body;
  // The limit is measured in bytes. A title that would exceed it is left out whole, together with
  // those after it, so no character is cut in half, and the count in the heading still includes
  // them.
  for (const auto t : titles) {
    if (!body.empty()) body += ", ";
    if (body.size() + t.size() > kSummaryBodyLimit) {
      body += "…";
      break;
    }
    body.append(t);
  }
  return {std::move(title), std::move(body)};
}

std::optional<std::string> notification_sound(const std::string& setting) {
  // An absent value, not an empty name, is what reminder_tick puts into the notification for
  // "none".
  if (setting == "none") return std::nullopt;
  return setting.empty() ? std::string("Default") : setting;
}

}  // namespace quorvel::reminders
