#pragma once
// A task's due and start days, read from its texts once, when the page hands the list over, rather
// than at every reminder tick.
#include <optional>
#include <vector>

#include "datetime/date_time.hpp"
#include "records/records.hpp"

namespace quorvel::reminders {

struct TaskDays {
  std::optional<datetime::Day> due;    // of dueAt; none when it is no date
  std::optional<datetime::Day> start;  // of startAt; none when it is no date
};

// The days of each task, in the list's order.
std::vector<TaskDays> task_days_of(const std::vector<TaskDto>& tasks);

}  // namespace quorvel::reminders
