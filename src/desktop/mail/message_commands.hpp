#pragma once
// The mail panel's reading commands: the message list, one message, the folder names, the
// statistics, the raw copy opened, and the stored events exported for the cloud.
#include <filesystem>
#include <optional>
#include <string>

#include "desktop/app.hpp"
#include "mail/store/sqlite.hpp"
#include "records/records.hpp"
#include "records/result.hpp"

namespace quorvel::mail_shell {

// The bytes of every file under `folder`, folders walked (symbolic links counted as they are); 0 when
// it cannot be read.
std::uint64_t dir_size(const std::filesystem::path& folder);
MailStats account_stats(sqlite::Connection& db, const std::optional<std::filesystem::path>& archive_root,
                        const MailAccount& account);

// The raw copy's path when it is a file "*.eml" whose real path lies under <data>/mail-archive.
std::optional<std::filesystem::path> archived_copy(const std::filesystem::path& data, const std::string& raw_path);
Result<void> mail_open_original(desktop::App& app, const std::string& id);

void register_message_commands(desktop::App& app);

}  // namespace quorvel::mail_shell
