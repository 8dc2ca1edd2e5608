/*
 * Opens a logged-in session in a fixed order: TLS stream, greeting, login. The first step that
 * fails ends the attempt, and its Failure becomes the Spanish text the user reads, with the cause
 * in it where there is one to show.
 */
#include "mail/imap/session.hpp"

namespace quorvel::mail {

std::string imap_greeting_error(std::string_view cause) {
  return "El servidor no respondió como IMAP (" + std::string(cause) + ")";
}

std::string imap_login_error(std::string_view cause) {
  return "Usuario o contraseña incorrectos (" + std::string(cause) + ")";
}

std::string connect_failure_text(const imap::Failure& failure, const std::string& host, std::uint16_t port) {
  using imap::FailureKind;
  switch (failure.kind) {
    case FailureKind::Resolve:
      return "No se encontró el servidor " + host + " (" + failure.cause + ")";
    case FailureKind::NoAddress:
      return "No se encontró el servidor " + host;
    case FailureKind::Connect:
      return "No se pudo conectar a " + host + ":" + std::to_string(port) + " (" + failure.cause + ")";
    case FailureKind::TlsSetup:
      // The cause is already the whole message here, so nothing is put around it.
      return failure.cause;
    default:
      return "Conexión segura rechazada (" + failure.cause + ")";
  }
}

Result<ImapSession> imap_connect(const MailAccount& account, const std::string& password,
                                 const imap::Timeouts& timeouts) {
  auto stream = imap::TlsStream::open(account.host, account.port, timeouts);
  if (!stream) return make_error(connect_failure_text(stream.failure(), account.host, account.port));
  auto client = std::make_unique<imap::Client>(std::move(*stream), timeouts);
  // An IMAP server speaks first, so its greeting has to be read before any command is sent.
  if (auto greeting = client->read_greeting(); !greeting) {
    return make_error(imap_greeting_error(greeting.failure().cause));
  }
  if (auto login = client->login(account.username, password); !login) {
    return make_error(imap_login_error(login.failure().cause));
  }
  // The session takes over the client; on the earlier returns the unique_ptr destroys it, along
  // with the stream moved into it.
  return ImapSession(std::move(client));
}

}  // namespace quorvel::mail
