#pragma once
// The check of an account's connection before its settings are saved: connect, log in, open INBOX
// read-only, log out.
#include <string>

#include "mail/imap/tls_stream.hpp"
#include "records/records.hpp"
#include "records/result.hpp"

namespace quorvel::mail {

// Fails with the connection's sentence, or "No se pudo abrir la Bandeja de entrada (<cause>)".
Result<void> check_connection(const MailAccount& account, const std::string& password, const imap::Timeouts& timeouts);

}  // namespace quorvel::mail
