#include "mail/sync/account_pass.hpp"

#include "mail/folder_names.hpp"
#include "mail/imap/bounded_text.hpp"
#include "mail/imap/session.hpp"
#include "mail/passwords.hpp"
#include "mail/store/mail_db.hpp"
#include "mail/sync/folder_sync.hpp"

namespace quorvel::mail {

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
  std::string errors;
  for (const auto& folder : folders_to_sync(*listed)) {
    auto synced = sync_folder(context, *session, folder);
    if (synced) continue;
    if (ends_pass(synced.failure()) || (*session)->said_bye()) return synced;
    if (errors.size() <= kMaxErrorChars * 4) {
      errors += (errors.empty() ? "" : " · ") + bounded_error(failure_text(synced.failure()));
    }
  }
  // The pass's work is stored; a LOGOUT the server does not answer changes nothing of it.
  (void)(*session)->logout();
  if (!errors.empty()) return sync_failure(SyncStep::Folders, std::move(errors));
  return std::move(context.notices);
}

}  // namespace quorvel::mail
