#include "desktop/mail/load_state.hpp"

#include "desktop/meetings/meetings_service.hpp"
#include "mail/accounts_file.hpp"
#include "mail/data_folder.hpp"
#include "mail/imap/bounded_text.hpp"
#include "mail/legacy_store.hpp"
#include "mail/store/mail_db.hpp"

namespace quorvel::mail_shell {

desktop::MailState load_mail_state(desktop::App& app) {
  const auto data = mail::data_folder(app.platform);
  if (data) {
    if (auto db = mail::open_mail_db(data)) mail::migrate_legacy_store(*db, *data);
  }
  desktop::MailState state;
  state.accounts = mail::read_accounts_file(data);
  // An error kept by an earlier version may be of any length.
  for (auto& account : state.accounts) account.lastError = mail::bounded_error(account.lastError);
  const datetime::Day today = meetings::local_today(app.platform);
  // Without a readable store the list starts empty and is computed again at its first use.
  if (auto computed = meetings::compute_mail_meetings(app.platform, state.accounts, {}, today)) {
    state.meeting_list = std::move(*computed);
    state.meetings_day = std::chrono::local_days{std::chrono::days{today}};
  }
  return state;
}

}  // namespace quorvel::mail_shell
