/*
 * Derives the reminder paths from the data folder, which is looked up again on each call. The two
 * file paths are returned without checking that the files exist.
 */
#include "desktop/paths.hpp"

#include <system_error>

#include "mail/data_folder.hpp"

namespace quorvel::desktop {

std::optional<std::filesystem::path> imported_meetings_path(platform::Platform& platform) {
  auto data = mail::data_folder(platform);
  if (!data) return std::nullopt;
  return *data / "imported-meetings.json";
}

std::optional<std::filesystem::path> reminder_memory_path(platform::Platform& platform) {
  auto data = mail::data_folder(platform);
  if (!data) return std::nullopt;
  return *data / "reminders.json";
}

std::optional<std::filesystem::path> outlook_inbox_path(platform::Platform& platform) {
  auto data = mail::data_folder(platform);
  if (!data) return std::nullopt;
  auto inbox = *data / "outlook-inbox";
  std::error_code ignored;
  // The error code overload does not throw on a filesystem error. The path is returned either way,
  // so it does not prove that the folder exists.
  std::filesystem::create_directories(inbox, ignored);
  return inbox;
}

}  // namespace quorvel::desktop
