#pragma once
// What mail.db holds of one account as a whole: how much of it there is, the raw copies only its
// rows name, and the removal of all its rows.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mail/store/sqlite.hpp"
#include "records/result.hpp"

namespace quorvel::mail {

struct AccountCounts {
  std::int64_t messages = 0;
  std::int64_t meetings = 0;  // distinct event uids
  std::int64_t folders = 0;   // folders with a sync position
};

// The account's counts, or SQLite's error when one of them cannot be read.
Result<AccountCounts> account_counts(sqlite::Connection& db, const std::string& account);

// The raw copies the account's messages name that no message of another account names (copies
// written before archive names were one for each account could be shared); SQLite's error when they
// cannot all be read.
Result<std::vector<std::string>> account_only_copies(sqlite::Connection& db, const std::string& account);

// The raw names of the folders the account has rows of (messages or a sync position), ascending.
Result<std::vector<std::string>> stored_folders(sqlite::Connection& db, const std::string& account);

// Deletes the messages and the sync position of one folder of the account, in one transaction; the
// raw copies the deleted rows named (for their files to go too), or SQLite's error.
Result<std::vector<std::string>> delete_folder_rows(sqlite::Connection& db, const std::string& account,
                                                    const std::string& folder);

// Deletes the account's messages, events, sync positions and replies; each table's delete is tried
// whatever the others gave, and the first failure is the error.
Result<void> delete_account_rows(sqlite::Connection& db, const std::string& account);

// The raw copy the message `id` names ("" when it has none); none when there is no such message,
// SQLite's error when it cannot be read.
Result<std::optional<std::string>> message_raw_path(sqlite::Connection& db, const std::string& id);

}  // namespace quorvel::mail
