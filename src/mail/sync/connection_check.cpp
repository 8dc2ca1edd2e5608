#include "mail/sync/connection_check.hpp"

#include "mail/imap/session.hpp"

namespace quorvel::mail {

Result<void> check_connection(const MailAccount& account, const std::string& password, const imap::Timeouts& timeouts) {
  auto session = imap_connect(account, password, timeouts);
  if (!session) return session;
  if (auto inbox = (*session)->examine("INBOX"); !inbox) {
    return make_error("No se pudo abrir la Bandeja de entrada (" + inbox.failure().cause + ")");
  }
  // INBOX opened: the account works, whatever the server answers to LOGOUT.
  ignore_outcome((*session)->logout());
  return {};
}

}  // namespace quorvel::mail
