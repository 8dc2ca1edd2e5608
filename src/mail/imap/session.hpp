#pragma once
// An authenticated IMAP connection to one mail account, and the texts its failures are reported
// with. `imap_connect` is the edge where the client's typed failures become the user's sentences.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "mail/imap/client.hpp"
#include "mail/imap/tls_stream.hpp"
#include "records/records.hpp"
#include "records/result.hpp"

namespace quorvel::mail {

// One account's connection for one synchronisation pass or one connection test; used by one thread,
// closed when dropped (after LOGOUT, or without it when a pass is abandoned).
class ImapSession {
 public:
  explicit ImapSession(std::unique_ptr<imap::Client> client) : client_(std::move(client)) {}
  imap::Client& client() { return *client_; }
  imap::Client* operator->() { return client_.get(); }

 private:
  std::unique_ptr<imap::Client> client_;
};

// Resolves, connects, completes TLS, reads the greeting and logs in with the account's host, port
// and username. Fails with one of the sentences below.
Result<ImapSession> imap_connect(const MailAccount& account, const std::string& password,
                                 const imap::Timeouts& timeouts = {});

std::string imap_greeting_error(std::string_view cause);  // "El servidor no respondió como IMAP (…)"
std::string imap_login_error(std::string_view cause);     // "Usuario o contraseña incorrectos (…)"

// The sentence of a failure to set up the connection (resolver, TCP, TLS) for this host and port.
std::string connect_failure_text(const imap::Failure& failure, const std::string& host, std::uint16_t port);

}  // namespace quorvel::mail
