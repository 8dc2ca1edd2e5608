#pragma once
// What the reminders have already said, kept across a restart: the last notification of each task
// reminder and the alarm marks of the meetings (rung, or snoozed until an instant). Only what can
// still hold a reminder back is kept, so the file stays small however long the app runs.
#include <cstdint>
#include <string>
#include <string_view>

#include "desktop/reminders/task_reminders.hpp"

namespace quorvel::reminders {

struct ReminderMemory {
  InstantMap notified;     // reminder key -> last notification
  InstantMap alarm_until;  // meeting id -> no alarm before
  InstantMap alarm_noted;  // meeting id -> when its mark was first kept
  bool operator==(const ReminderMemory&) const = default;
};

// A notification is remembered for a week, or for its repeat interval when that is longer.
constexpr std::int64_t kKeepNotifiedMs = 7LL * 24 * 3600 * 1000;
// A rung alarm is remembered for two days: its meeting's alarm window has closed by then.
constexpr std::int64_t kKeepRangMs = 2LL * 24 * 3600 * 1000;

// Marks every alarm not yet noted as noted at now_ms, and leaves out what can no longer hold a
// reminder back at now_ms: old notifications, old rung alarms and snoozes that have ended.
void prune_memory(ReminderMemory& memory, std::int64_t now_ms);

// The memory's JSON text: {"notified":{key:ms},"alarms":{id:{"until":ms,"noted":ms}}}; a rung alarm
// has no "until".
std::string memory_to_json(const ReminderMemory& memory);

// The memory a text holds; an unreadable text, or an entry of the wrong shape, is left out.
ReminderMemory memory_from_json(std::string_view text);

}  // namespace quorvel::reminders
