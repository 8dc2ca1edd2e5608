#pragma once
// mail-accounts.json: the account list, one compact JSON array of accounts in list order.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "records/records.hpp"
#include "records/result.hpp"

namespace quorvel::mail {

inline constexpr std::string_view kAccountsFile = "mail-accounts.json";
inline constexpr std::string_view kAccountsTemporary = "mail-accounts.tmp";
inline constexpr std::string_view kAccountsSetAside = "mail-accounts.json.unreadable";

// The accounts of the file; empty when there is no folder, no file, or the file cannot be read or
// parsed. The file is not changed.
std::vector<MailAccount> read_accounts_file(const std::optional<std::filesystem::path>& data);

// Writes the list (temporary sibling, flushed, renamed). An accounts file that exists but cannot be
// read as a list is first kept aside as mail-accounts.json.unreadable, never overwritten. Without a
// data folder nothing is written. The error is the cause, in the system's words.
Result<void> save_accounts(const std::optional<std::filesystem::path>& data, const std::vector<MailAccount>& accounts);

}  // namespace quorvel::mail
