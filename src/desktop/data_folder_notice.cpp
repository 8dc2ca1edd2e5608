/*
 * Tries the platform's data folder and, when it cannot be used, builds one line that says why: no
 * folder could be named, it could not be created, or it cannot be written. Each line ends with the
 * same consequence, and a usable folder gives none.
 */
#include "desktop/data_folder_notice.hpp"

#include <filesystem>

#include "mail/data_folder.hpp"

namespace quorvel::desktop {

namespace {

constexpr const char* kConsequence = "; no se guardará nada";

// The line for a folder that cannot be used (none: no folder could be named).
std::string notice_text(const std::optional<std::filesystem::path>& folder,
                        const mail::FolderFault& fault) {
  if (!folder) return std::string(mail::kNoDataFolder) + " (ni XDG_DATA_HOME ni HOME nombran una carpeta)" + kConsequence;
  const std::string cause = " (" + fault.cause.message() + ")";
  if (!fault.created) return "No se pudo crear la carpeta de datos " + folder->string() + cause + kConsequence;
  return "No se puede escribir en la carpeta de datos " + folder->string() + cause + kConsequence;
}

}  // namespace

std::optional<std::string> data_folder_notice(platform::Platform& platform) {
  const auto folder = platform.app_data_dir();
  // The empty fault is not read: notice_text returns on a missing folder before it looks at the
  // cause.
  if (!folder) return notice_text(folder, {});
  if (const auto fault = mail::unusable_folder(*folder)) return notice_text(folder, *fault);
  return std::nullopt;
}

}  // namespace quorvel::desktop
