#pragma once
// The application data folder, which holds every file of the back end, and the naming rule of the
// raw message archive's folders.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "records/result.hpp"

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

// Writes `bytes` as `folder`/`name`, replacing a file of that name: the folder is made first with
// its missing parents (new folders 0700), the bytes go to a temporary sibling that is flushed to the
// disk and renamed over the name. On failure nothing is left under the name but what was there;
// the error is the system's description.
Result<void> write_archive_file(const std::filesystem::path& folder, const std::string& name, std::string_view bytes);

}  // namespace quorvel::mail
