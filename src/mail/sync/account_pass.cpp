#include "mail/sync/account_pass.hpp"

#include <algorithm>
#include <filesystem>
#include <set>

#include "mail/data_folder.hpp"
#include "mail/folder_names.hpp"
#include "mail/imap/bounded_text.hpp"
#include "mail/imap/session.hpp"
#include "mail/passwords.hpp"
#include "mail/store/account_rows.hpp"
#include "mail/store/mail_db.hpp"
#include "mail/sync/folder_sync.hpp"

namespace quorvel::mail {
namespace {

// Removes what the account holds of the folders the server no longer lists (renamed or deleted
// there): their rows, their sync positions and their raw copies. A listing without INBOX is no
// listing of the whole account, and removes nothing. The failures, each in the store's words.
std::string forget_gone_folders(SyncContext& context, const std::vector<imap::ListEntry>& listed) {
  std::set<std::string> names;
  for (const auto& entry : listed) names.insert(entry.name);
  const bool whole = std::any_of(names.begin(), names.end(), [](const std::string& n) { return is_inbox(n); });
  if (!whole) return {};
  auto stored = stored_folders(*context.db, context.account.id);
  if (!stored) return bounded_error(stored.error());
  std::string errors;
  for (const auto& folder : *stored) {
    if (names.contains(folder)) continue;
    auto copies = delete_folder_rows(*context.db, context.account.id, folder);
    if (!copies) {
      errors += (errors.empty() ? "" : " · ") + bounded_error(copies.error());
      continue;
    }
    if (!context.data) continue;
    std::error_code ec;
    const auto root = mail_archive_root(*context.data).lexically_normal();
    for (const auto& copy : *copies) {
      const auto path = std::filesystem::path(copy).lexically_normal();
      // Only a copy of the archive is removed, whatever a row says.
      const auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
      if (r == root.end() && path.extension() == ".eml") std::filesystem::remove(path, ec);
    }
    std::filesystem::remove_all(folder_archive_folder(*context.data, context.account.id, folder), ec);
  }
  return errors;
}

}  // namespace

SyncResult<std::vector<MeetingNotice>> account_pass(platform::Platform& platform, SyncContext context,
                                                    const imap::Timeouts& timeouts) {
  auto db = open_mail_db(context.data);
  if (!db) return sync_failure(SyncStep::Store, db.error());
  context.db = &*db;
  const MailAccount& account = context.account;
  auto password = get_password(platform, account.id);
  if (!password) return sync_failure(SyncStep::Password, password.error());
  auto session = imap_connect(account, *password, timeouts);
  if (!session) return sync_failure(SyncStep::Connect, session.error());
  auto listed = (*session)->list();
  if (!listed) return sync_failure(SyncStep::List, listed.failure().cause);

  // The failures of the folders, joined by " · " up to the bound of an error text.
  std::string errors = forget_gone_folders(context, *listed);
  for (const auto& folder : folders_to_sync(*listed)) {
    auto synced = sync_folder(context, *session, folder);
    if (synced) continue;
    if (ends_pass(synced.failure()) || (*session)->said_bye()) return synced;
    if (errors.size() <= kMaxErrorChars * 4) {
      errors += (errors.empty() ? "" : " · ") + bounded_error(failure_text(synced.failure()));
    }
  }
  // The pass's work is stored; a LOGOUT the server does not answer changes nothing of it.
  ignore_outcome((*session)->logout());
  if (!errors.empty()) return sync_failure(SyncStep::Folders, std::move(errors));
  return std::move(context.notices);
}

}  // namespace quorvel::mail
