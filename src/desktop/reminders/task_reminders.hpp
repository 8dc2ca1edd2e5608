#pragma once
// The task half of a reminder tick: which task notifications are due, with their texts and keys, the
// work-hours filter and the resend rule.
#include <cstdint>
#include <cstddef>
#include <optional>
#include <string_view>
#include <string>
#include <unordered_map>
#include <vector>

#include "datetime/date_time.hpp"
#include "desktop/reminders/task_days.hpp"
#include "records/records.hpp"

namespace quorvel::reminders {

// Reminder key or meeting id → an instant in milliseconds since 1970 (UTC).
using InstantMap = std::unordered_map<std::string, std::int64_t>;

struct PendingNotification {
  std::string title;
  std::string body;
  bool operator==(const PendingNotification&) const = default;
};

constexpr std::int64_t kOverdueIntervalMinutes = 120;
constexpr std::int64_t kDailyIntervalMinutes = 1440;

// Whether a tick at this local date and time may notify tasks (always, unless the setting
// notifyInWorkHoursOnly asks for work days and hours).
bool inside_work_hours(const SettingsDto& settings, datetime::LocalMs now_local);

// How many overdue tasks one pass tells one by one; past them (and a single one more), the rest are
// told together by `overdue_summary`.
constexpr std::size_t kOverdueShownAlone = 3;
// The summary's body lists titles up to about this many bytes.
constexpr std::size_t kSummaryBodyLimit = 200;

// Applies the task rules to every task in order; each reminder that the resend rule lets through is
// recorded in `notified` at now_ms and appended to `pending`, except that the overdue tasks past the
// first kOverdueShownAlone are appended as one summary when there are two or more of them.
// `days` holds the days of each task (task_days_of(tasks)); of another size, they are read again.
void collect_task_reminders(const std::vector<TaskDto>& tasks, const std::vector<TaskDays>& days,
                            datetime::LocalMs now_local, std::int64_t now_ms, InstantMap& notified,
                            std::vector<PendingNotification>& pending);
// The same, with the days read from the tasks first.
void collect_task_reminders(const std::vector<TaskDto>& tasks, datetime::LocalMs now_local, std::int64_t now_ms,
                            InstantMap& notified, std::vector<PendingNotification>& pending);

// "{N} tareas vencidas" ("1 tarea vencida"), with the titles joined by ", " as far as they fit.
PendingNotification overdue_summary(const std::vector<std::string_view>& titles);

// Progress figures of a range task on a day from its start to its due day.
struct RangeProgress {
  std::int64_t day = 0;
  std::int64_t total = 0;
  std::int64_t left = 0;
  std::int64_t progress = 0;  // p: rounded, held within 0..100
  std::int64_t expected = 0;  // e: rounded
};
RangeProgress range_progress(datetime::Day start, datetime::Day due, datetime::Day today, double progress);
// p: the progress rounded half away from zero and held within 0..100; not a number counts as 0.
std::int64_t rounded_progress(double progress);

// The toast sound of the task notifications: none for "none", "Default" for an empty setting.
std::optional<std::string> notification_sound(const std::string& setting);

}  // namespace quorvel::reminders
