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

// The account's counts; a count that cannot be read is 0.
AccountCounts account_counts(sqlite::Connection& db, const std::string& account);

// The raw copies the account's messages name that no message of another account names (copies
// written before archive names were one for each account could be shared).
std::vector<std::string> account_only_copies(sqlite::Connection& db, const std::string& account);

// Deletes the account's messages, events, sync positions and replies; each table's delete is tried
// whatever the others gave, and the first failure is the error.
Result<void> delete_account_rows(sqlite::Connection& db, const std::string& account);

// The raw copy the message `id` names ("" when it has none); none when there is no such message or
// it cannot be read.
std::optional<std::string> message_raw_path(sqlite::Connection& db, const std::string& id);

}  // namespace quorvel::mail
