#pragma once
// The managed state of the shell and the reminders: what the page last handed over, the meeting lists
// from Outlook and from iCalendar files, the notification and alarm bookkeeping, the time of the last
// Outlook export and the three window flags. Instants are milliseconds since 1970 UTC.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "desktop/reminders/task_days.hpp"
#include "platform/platform.hpp"
#include "records/records.hpp"

namespace quorvel::desktop {

struct ReminderState {
  std::vector<TaskDto> tasks;
  // The days of `tasks`, one for each, read when the page hands them over; a list put in `tasks`
  // without its days has them read at each tick.
  std::vector<reminders::TaskDays> task_days;
  std::vector<MeetingDto> outlook_meetings;
  std::vector<MeetingDto> imported_meetings;
  SettingsDto settings;
  std::vector<std::string> meetings_done;
  std::unordered_map<std::string, std::int64_t> notified;     // reminder key -> last notification
  std::unordered_map<std::string, std::int64_t> alarm_until;  // meeting id -> no alarm before
  std::unordered_map<std::string, std::int64_t> alarm_noted;  // meeting id -> when its mark was first kept
  std::int64_t last_outlook_export = 0;
  // One Outlook run of each kind at a time: they share PowerShell, Outlook and the export folder.
  bool outlook_export_running = false;
  bool outlook_import_running = false;
  // Where the user left the expanded widget (physical pixels), for its next show.
  std::optional<platform::Point> widget_place;
  bool widget_collapsed = false;
  bool widget_mode = false;
  bool session_active = false;
};

}  // namespace quorvel::desktop
