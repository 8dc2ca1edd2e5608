#pragma once
// The application data folder, which holds every file of the back end, and the naming rule of the
// raw message archive's folders.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/platform.hpp"

namespace quorvel::mail {

// The application data folder, created with every missing parent (new folders get mode 0700; a
// failure to create is ignored), or none when the platform cannot name one.
std::optional<std::filesystem::path> data_folder(platform::Platform& platform);

// The text callers report when there is no data folder.
inline constexpr std::string_view kNoDataFolder = "Sin carpeta de datos";

// One file-name component made of `text`: every Unicode scalar value gives one character, ASCII
// letters, digits, '-' and '.' stay and everything else becomes '_'; an empty result or one made of
// dots only becomes "_". Bytes that are not valid UTF-8 each count as one character.
std::string sanitize_component(std::string_view text);

// The raw message archive: <data>/mail-archive.
std::filesystem::path mail_archive_root(const std::filesystem::path& data);

// One account's folder of the archive: <data>/mail-archive/<sanitize_component(account id)>.
std::filesystem::path account_archive_folder(const std::filesystem::path& data, std::string_view account_id);

// mkdir -p where every folder made gets mode 0700. The first failure, if any: callers that do not
// look at it meet it when they write into the folder.
std::error_code create_private_folders(const std::filesystem::path& path);

// Whether a file can be made in `folder`: after create_private_folders, a probe file is created and
// removed again. The cause when not (the system's own error), with `created` telling whether the
// folder itself could not be made.
struct FolderFault {
  bool created = true;
  std::error_code cause;
};
std::optional<FolderFault> unusable_folder(const std::filesystem::path& folder);

}  // namespace quorvel::mail
