#pragma once
// Small whole-file helpers of the mail subsystem. Files that matter are replaced atomically: the
// bytes go to a temporary sibling, reach the disk, and the sibling is renamed over the target.
// Shared with the Outlook import, which writes its calendar copies into the mail archive.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "records/result.hpp"

namespace quorvel::mail {

// The whole file, or none when it cannot be opened or read.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// Writes `bytes` to `temporary` (created 0600 or truncated), flushes it to the disk when `sync` is
// set, and renames it to `target`. The error names the cause in the system's words; on failure the
// target is as it was.
Result<void> replace_file(const std::filesystem::path& target, const std::filesystem::path& temporary,
                          std::string_view bytes, bool sync = true);

// Flushes a folder's entries (new names, renames) to the disk; best effort.
void sync_folder(const std::filesystem::path& folder);

}  // namespace quorvel::mail
