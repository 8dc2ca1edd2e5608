/*
 * Loads and saves the mail account list as JSON in the data folder, moving an unreadable list
 * aside before a new one replaces it.
 */
#include "mail/accounts_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "mail/file_io.hpp"
#include "records/records_json.hpp"

namespace quorvel::mail {

std::vector<MailAccount> read_accounts_file(const std::optional<std::filesystem::path>& data) {
  if (!data) return {};
  const auto text = read_whole_file(*data / kAccountsFile);
  if (!text) return {};
  auto list = mail_account_list_from_json(*text);
  if (!list) return {};
  return std::move(list).value();
}

Result<void> save_accounts(const std::optional<std::filesystem::path>& data, const std::vector<MailAccount>& accounts) {
  if (!data) return {};
  const auto file = *data / kAccountsFile;
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) {
    const auto text = read_whole_file(file);
    // read_accounts_file reports a damaged file as an empty list, so the file is parsed again
    // here; otherwise saving would destroy its contents. If the rename fails, nothing is written.
    if (!text || !mail_account_list_from_json(*text)) {
      if (std::rename(file.c_str(), (*data / kAccountsSetAside).c_str()) != 0) {
        return make_error(std::strerror(errno));
      }
    }
  }
  auto written = replace_file(file, *data / kAccountsTemporary, mail_account_list_to_json(accounts));
  if (written) sync_folder(*data);
  return written;
}

}  // namespace quorvel::mail
