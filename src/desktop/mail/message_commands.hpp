#pragma once
// The mail panel's reading commands: the message list, one message, the folder names, the
// statistics, the raw copy opened, and the stored events exported for the cloud.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "desktop/app.hpp"
#include "mail/store/mail_db.hpp"
#include "records/records.hpp"
#include "records/result.hpp"

namespace quorvel::mail_shell {

// The bytes of every file under `folder`, folders walked (symbolic links counted as they are); 0 when
// it cannot be read.
std::uint64_t dir_size(const std::filesystem::path& folder);
// The account's figures; its archive bytes are those of its folder and of the folder its copies had
// before, unless another of `account_ids` shared that one. SQLite's error when a count cannot be read.
Result<MailStats> account_stats(sqlite::Connection& db, const std::optional<std::filesystem::path>& archive_root,
                        const MailAccount& account, const std::vector<std::string>& account_ids);

// The raw copy's real path when it is a file "*.eml" under <data>/mail-archive; else why not.
Result<std::filesystem::path> archived_copy(const std::filesystem::path& data, const std::string& raw_path);
Result<void> mail_open_original(desktop::App& app, const std::string& id);

void register_message_commands(desktop::App& app);

}  // namespace quorvel::mail_shell
