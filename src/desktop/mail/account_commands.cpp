/*
 * Saves, removes and lists mail accounts and binds these actions to the page's commands. An
 * account is spread over the shared MailState, the accounts file, the password store, the mail
 * database and the archive folders, so the order of the steps decides what remains when one fails.
 * Saving tests the connection before it stores anything; removing deletes the rows in an open
 * transaction, rewrites the file and only then commits. MailState is read and changed under its
 * lock through app.mail.with, and both paths refresh the meetings at the end.
 */
#include "desktop/mail/account_commands.hpp"

#include <filesystem>

#include "desktop/events.hpp"
#include "desktop/mail/argument_bounds.hpp"
#include "desktop/mail/sync.hpp"
#include "desktop/meetings/meetings_service.hpp"
#include "mail/accounts_file.hpp"
#include "mail/data_folder.hpp"
#include "mail/passwords.hpp"
#include "mail/store/account_rows.hpp"
#include "mail/store/mail_db.hpp"
#include "mail/store/sync_position.hpp"
#include "mail/sync/connection_check.hpp"
#include "records/records_json.hpp"
#include "text/text.hpp"

namespace quorvel::mail_shell {
namespace {

using desktop::App;

// Returns a copy, so that the caller can go on to a slow connection check without holding the lock
// on MailState.
std::optional<MailAccount> find_account(App& app, const std::string& id) {
  return app.mail.with([&](desktop::MailState& s) -> std::optional<MailAccount> {
    for (const auto& a : s.accounts) {
      if (a.id == id) return a;
    }
    return std::nullopt;
  });
}

// Removes the account's archive folder, the folder its copies had before when no other account had
// that name too, and otherwise its own copies there (`copies`), with the folders they leave empty.
void remove_archive_of(const std::filesystem::path& data, const std::string& id, const std::vector<std::string>& others,
                       const std::vector<std::string>& copies) {
  namespace fs = std::filesystem;
  const fs::path root = mail::mail_archive_root(data);
  std::error_code ec;
  // ec is overwritten by each call and not read: something that cannot be removed does not stop
  // the rest.
  fs::remove_all(mail::account_archive_folder(data, id), ec);
  if (const auto earlier = mail::earlier_account_component(id, others)) {
    fs::remove_all(root / *earlier, ec);
    return;
  }
  const fs::path shared = root / mail::sanitize_component(id);
  for (const auto& copy : copies) {
    const fs::path path(copy);
    // Takes only .eml files exactly two levels below the shared folder: shared/x/1.eml passes,
    // while shared/1.eml and shared/x/y/1.eml are left alone.
    if (path.parent_path().parent_path() != shared || path.extension() != ".eml") continue;
    fs::remove(path, ec);
    fs::remove(path.parent_path(), ec);  // only when it is left empty
  }
}

}  // namespace

// Only host, port and username count; a new email or category alone is no change of connection.
bool connection_changed(const MailAccount& stored, const MailAccount& edited) {
  return stored.host != edited.host || stored.port != edited.port || stored.username != edited.username;
}

Result<MailAccount> mail_save_account(App& app, MailAccount account, const std::optional<std::string>& password,
                                      const mail::imap::Timeouts& timeouts) {
  // Trimmed before the test for empty fields, so a field of blanks counts as missing, and before
  // the comparison with the stored account, so added blanks do not count as a change.
  account.email = std::string(text::trim(account.email));
  account.host = std::string(text::trim(account.host));
  account.username = std::string(text::trim(account.username));
  if (account.email.empty() || account.host.empty() || account.username.empty()) {
    return make_error("Completa correo, servidor y usuario");
  }
  // Port 0 stands for unset and becomes 993, the port of IMAP over TLS. It is filled in before the
  // comparison, so a stored 993 against a sent 0 is no change.
  if (account.port == 0) account.port = 993;

  const std::optional<MailAccount> stored = find_account(app, account.id);
  const bool changed = !stored || connection_changed(*stored, account);
  const bool given = password && !password->empty();

  std::optional<std::string> test_password;
  if (given) {
    test_password = *password;
  } else if (changed) {
    // The connection is new or changed but no password came with it, so the stored one is tried
    // with the new settings. When none is stored, test_password stays empty and the check below is
    // skipped.
    auto kept = mail::get_password(app.platform, account.id);
    if (!kept) return kept;
    test_password = std::move(*kept);
  }
  if (test_password) {
    if (auto tested = mail::check_connection(account, *test_password, timeouts); !tested) return tested;
  }
  if (given) {
    // Stored only after the check has passed, so a mistyped password does not replace the one in
    // the store.
    if (auto saved = mail::save_password(app.platform, account.id, *password); !saved) return saved;
  }

  const auto data = mail::data_folder(app.platform);
  if (stored) {
    // For an account already known, the stored lastSync wins over whatever the page sent.
    account.lastSync = stored->lastSync;
    if (changed) {
      // Its folders are fetched again from the new server; positions left by a failed delete are
      // still checked against each folder's UIDVALIDITY.
      if (auto db = mail::open_mail_db(data)) ignore_outcome(mail::forget_sync_positions(*db, account.id));
    }
  }
  account.lastError.clear();

  auto saved = app.mail.with([&](desktop::MailState& s) -> Result<void> {
    // Kept to restore the list when the file cannot be written, so that memory and file stay in
    // step. The lock is held across the write, so other threads see the list only once that is
    // settled.
    const std::vector<MailAccount> before = s.accounts;
    bool replaced = false;
    for (auto& a : s.accounts) {
      if (a.id == account.id) {
        a = account;
        replaced = true;
        break;
      }
    }
    if (!replaced) s.accounts.push_back(account);
    auto written = mail::save_accounts(data, s.accounts);
    if (!written) s.accounts = before;
    return written;
  });
  if (!saved) return make_error("No se pudo guardar la cuenta (" + saved.error() + ")");

  meetings::refresh_mail_meetings(app);
  meetings::refresh_meetings(app);
  spawn_sync(app);
  return account;
}

Result<void> mail_remove_account(App& app, const std::string& id) {
  auto refused = [](const std::string& cause) { return make_error("No se pudo quitar la cuenta (" + cause + ")"); };
  const auto data = mail::data_folder(app.platform);
  // The rows are deleted in a transaction that commits only once the file no longer lists the
  // account, so that a file that cannot be written leaves the account with its mail and password.
  std::optional<sqlite::Connection> db;
  // Declared after db so that it is destroyed first, while its connection still exists.
  std::optional<sqlite::Transaction> rows;
  std::vector<std::string> copies;
  if (data) {
    auto opened = mail::open_mail_db(data);
    if (!opened) return refused(opened.error());
    db.emplace(std::move(*opened));
    // Asked before the rows are deleted, because afterwards the database could no longer name
    // these files.
    auto only = mail::account_only_copies(*db, id);
    if (!only) return refused(only.error());
    copies = std::move(*only);
    auto transaction = sqlite::Transaction::begin_immediate(*db);
    if (!transaction) return refused(transaction.error());
    if (auto deleted = mail::delete_account_rows(*db, id); !deleted) return refused(deleted.error());
    rows.emplace(std::move(*transaction));
  }
  std::vector<std::string> others;
  auto written = app.mail.with([&](desktop::MailState& s) -> Result<void> {
    // The removal is made on a copy that replaces the list only once the file is written, so a
    // failed write leaves the list as it was.
    std::vector<MailAccount> kept = s.accounts;
    std::erase_if(kept, [&](const MailAccount& a) { return a.id == id; });
    if (auto saved = mail::save_accounts(data, kept); !saved) return saved;
    s.accounts = std::move(kept);
    // Collected after the removal and under the same lock, so the removed id is not among them.
    for (const auto& a : s.accounts) others.push_back(a.id);
    return {};
  });
  if (!written) return refused(written.error());
  Result<void> outcome;
  if (rows) {
    // By now the file no longer lists the account, so a failed commit is reported but the account
    // is not put back. The steps below still run, except that the archive is kept along with the
    // rows.
    if (auto committed = rows->commit(); !committed) {
      outcome = make_error("La cuenta se quitó, pero sus correos siguen guardados (" + committed.error() + ")");
    }
  }
  if (outcome && data) remove_archive_of(*data, id, others, copies);
  // A password left behind names no account any more: nothing reads it again.
  ignore_outcome(mail::delete_password(app.platform, id));
  meetings::refresh_mail_meetings(app);
  // mail_accounts takes the lock itself, so it has to be called outside app.mail.with; the mutex
  // is not recursive.
  desktop::events::emit(app.platform, desktop::events::kMailUpdated, mail_account_list_to_json(mail_accounts(app)));
  meetings::refresh_meetings(app);
  return outcome;
}

// Copies the list under the lock, so callers can turn it into JSON without holding it.
std::vector<MailAccount> mail_accounts(App& app) {
  return app.mail.with([](desktop::MailState& s) { return s.accounts; });
}

void register_account_commands(App& app) {
  namespace cmd = desktop::cmd;
  using desktop::Outcome;
  auto& d = app.dispatcher;
  d.on<cmd::MailSaveAccount>([](App& a, cmd::MailSaveAccount c) -> Outcome {
    const MailAccount& account = c.account;
    // Overlong texts are refused before the connection check and before anything is stored. A
    // missing password is measured as an empty text.
    if (auto refused = oversized_text({{"account.id", account.id},
                                       {"account.email", account.email},
                                       {"account.host", account.host},
                                       {"account.username", account.username},
                                       {"account.category", account.category},
                                       {"account.lastError", account.lastError},
                                       {"password", c.password.value_or("")}})) {
      return make_error(*refused);
    }
    // Moves from c.account, which account refers to, so account must not be read after this.
    auto saved = mail_save_account(a, std::move(c.account), c.password, a.mail_timeouts);
    if (!saved) return saved;
    return mail_account_reply_json(*saved);
  });
  d.on<cmd::MailRemoveAccount>([](App& a, cmd::MailRemoveAccount c) -> Outcome {
    if (auto refused = oversized_text({{"id", c.id}})) return make_error(*refused);
    if (auto removed = mail_remove_account(a, c.id); !removed) return removed;
    return desktop::reply::null();
  });
  d.on<cmd::MailAccounts>(
      [](App& a, cmd::MailAccounts) -> Outcome { return mail_account_list_to_json(mail_accounts(a)); });
  d.on<cmd::MailSyncNow>([](App& a, cmd::MailSyncNow) -> Outcome {
    spawn_sync(a);
    // Read after spawn_sync returns; what the sync changes later is not in this reply.
    return mail_account_list_to_json(mail_accounts(a));
  });
  d.on<cmd::MailIsSyncing>([](App& a, cmd::MailIsSyncing) -> Outcome {
    return desktop::reply::boolean(a.mail.with([](desktop::MailState& s) { return s.syncing; }));
  });
}

}  // namespace quorvel::mail_shell
