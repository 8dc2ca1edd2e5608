#pragma once
// The account commands of the page: save (with a connection test), remove (with everything stored
// for the account), and the three small queries of the account list and the running run.
#include <optional>
#include <string>

#include "desktop/app.hpp"
#include "mail/imap/tls_stream.hpp"
#include "records/records.hpp"
#include "records/result.hpp"

namespace quorvel::mail_shell {

// The trimmed, defaulted account as stored, or the error text of the first step that failed; on
// failure nothing is changed.
Result<MailAccount> mail_save_account(desktop::App& app, MailAccount account, const std::optional<std::string>& password,
                                      const mail::imap::Timeouts& timeouts = {});
// Removes the account from the list and the file, its rows, its raw copies and its password. When
// the store or the file cannot be written nothing is removed and the error is "No se pudo quitar la
// cuenta (<cause>)"; when only the rows' delete fails to commit after the file was written, the
// account is gone and the error says its mail stayed.
Result<void> mail_remove_account(desktop::App& app, const std::string& id);
std::vector<MailAccount> mail_accounts(desktop::App& app);

// Whether the connection settings (host, port, username; byte for byte) differ.
bool connection_changed(const MailAccount& stored, const MailAccount& edited);

void register_account_commands(desktop::App& app);

}  // namespace quorvel::mail_shell
