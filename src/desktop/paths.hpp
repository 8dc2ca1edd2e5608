#pragma once
// The files and folders of the reminders in the application data folder.
#include <filesystem>
#include <optional>

#include "platform/platform.hpp"

namespace quorvel::desktop {

// <data>/imported-meetings.json, or none without a data folder.
std::optional<std::filesystem::path> imported_meetings_path(platform::Platform& platform);

// <data>/reminders.json, what the reminders have already said; none without a data folder.
std::optional<std::filesystem::path> reminder_memory_path(platform::Platform& platform);

// <data>/outlook-inbox, the iCalendar drop folder, created with any missing parents (a failure to
// create it is ignored); none without a data folder.
std::optional<std::filesystem::path> outlook_inbox_path(platform::Platform& platform);

}  // namespace quorvel::desktop
