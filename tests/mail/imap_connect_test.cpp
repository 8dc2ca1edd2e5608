// The IMAP connection against real peers on loopback: the private Dovecot, openssl s_server with
// an old protocol, a certificate for another host or no answer, a plain-text port and a closed one.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "../dovecot/peers.hpp"
#include "mail/imap/session.hpp"

namespace quorvel::mail {
namespace {

using testing::DovecotServer;

// Fills only the id and the three connection fields, leaving the rest of the account at its
// defaults. The password is not part of it; each test hands that to imap_connect separately.
MailAccount account(const std::string& host, std::uint16_t port, const std::string& user) {
  MailAccount a;
  a.id = "acc";
  a.host = host;
  a.port = port;
  a.username = user;
  return a;
}

// One Dovecot serves the whole suite, so its mailboxes are shared state. Tests count exactly one
// message in a folder, so a test that adds or removes mail would break the others.
class ImapConnect : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new DovecotServer();
    ::setenv("SSL_CERT_FILE", server_->ca_file().c_str(), 1);
    const std::string inbox =
        "From: Ana <ana@example.com>\r\nSubject: Hola\r\nMessage-ID: <1@example.com>\r\n\r\nCuerpo\r\n";
    ASSERT_TRUE(server_->save("alice", "INBOX", inbox));
    // Saved under its UTF-8 name, while the tests look it up in the encoded form that IMAP uses on
    // the wire.
    ASSERT_TRUE(server_->save("alice", "Archivo/Año 2024", inbox));  // doveadm takes UTF-8 names
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static DovecotServer* server_;
  // Directory of the server's files; the s_server peers below take their certificates and keys
  // from it.
  std::string dir() const { return server_->dir().string(); }
};
DovecotServer* ImapConnect::server_ = nullptr;

TEST_F(ImapConnect, LogsInListsExaminesSearchesFetchesAndLogsOut) {
  // The same server is reached by name, by IPv4 and by IPv6, so its certificate has to match all
  // three forms.
  for (const std::string host : {"localhost", "127.0.0.1", "::1"}) {
    auto session = imap_connect(account(host, server_->port(), "alice"), "alice-secret");
    ASSERT_TRUE(session) << host << ": " << session.error();
    auto folders = (*session)->list();
    ASSERT_TRUE(folders);
    std::vector<std::string> names;
    for (const auto& f : *folders) names.push_back(f.name);
    EXPECT_NE(std::find(names.begin(), names.end(), "INBOX"), names.end());
    // list() gives names in modified UTF-7, undecoded: ñ is U+00F1, whose 16 bits in base64 are
    // APE, so "Año" becomes "A&APE-o".
    EXPECT_NE(std::find(names.begin(), names.end(), "Archivo/A&APE-o 2024"), names.end());

    auto inbox = (*session)->examine("INBOX");
    ASSERT_TRUE(inbox);
    EXPECT_EQ(inbox->exists, 1u);
    EXPECT_TRUE(inbox->uid_validity);
    // UIDs start at 1, so searching from 1 covers the whole folder. A folder must be open first,
    // hence the examine above.
    auto uids = (*session)->uid_search_from(1);
    ASSERT_TRUE(uids);
    ASSERT_EQ(uids->size(), 1u);
    std::vector<imap::FetchItem> items;
    ASSERT_TRUE((*session)->uid_fetch(*uids, imap::kFetchWhole, [&](imap::FetchItem&& i) { items.push_back(i); }));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].uid, uids->front());
    EXPECT_NE(items[0].body->find("Subject: Hola"), std::string::npos);
    EXPECT_TRUE((*session)->logout());
  }
}

TEST_F(ImapConnect, FetchesInProgressTogetherAreEachReadToTheirEnd) {
  auto session = imap_connect(account("localhost", server_->port(), "alice"), "alice-secret");
  ASSERT_TRUE(session) << session.error();
  ASSERT_TRUE((*session)->examine("INBOX"));
  auto uids = (*session)->uid_search_from(1);
  ASSERT_TRUE(uids && uids->size() == 1u);
  // Both commands go out before any answer is read, and the returned handles let them be awaited
  // in either order.
  auto whole = (*session)->send_uid_fetch(*uids, imap::kFetchWhole);
  auto sizes = (*session)->send_uid_fetch(*uids, imap::kFetchSizes);
  ASSERT_TRUE(whole && sizes);
  // Waiting for the later one reads the earlier one's answer on the way, and keeps its completion.
  std::vector<imap::FetchItem> items;
  ASSERT_TRUE((*session)->await_fetch(*sizes, [&](imap::FetchItem&& i) { items.push_back(std::move(i)); }));
  // One message times two commands: the handler passed for the sizes also received the
  // whole-message item, which came first.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_NE(items[0].body->find("Subject: Hola"), std::string::npos);
  EXPECT_TRUE(items[1].size);
  ASSERT_TRUE((*session)->await_fetch(*whole, [&](imap::FetchItem&& i) { items.push_back(std::move(i)); }));
  // Still 2, because the first wait already consumed this command's item; only its stored
  // completion was left to return.
  EXPECT_EQ(items.size(), 2u);
  // A command that fails completes on its own; the session goes on.
  auto missing = (*session)->send_uid_fetch(*uids, "(UID NOSUCHITEM)");
  // Sending succeeds even with an unknown fetch item; the server's refusal shows up only when the
  // command is awaited.
  ASSERT_TRUE(missing);
  EXPECT_FALSE((*session)->await_fetch(*missing, [](imap::FetchItem&&) {}));
  EXPECT_TRUE((*session)->examine("INBOX"));
  EXPECT_TRUE((*session)->logout());
}

TEST_F(ImapConnect, PasswordsWithQuotesOrEightBitBytesLogIn) {
  // Unescaped, the password is b"o\b-secret, holding both characters that need escaping inside an
  // IMAP quoted string.
  EXPECT_TRUE(imap_connect(account("localhost", server_->port(), "bob"), "b\"o\\b-secret"));
  // The literal is split because a hex escape takes every hex digit that follows, so "\xb1a" would
  // be read as one oversized value.
  EXPECT_TRUE(imap_connect(account("localhost", server_->port(), "carol"), "contrase\xc3\xb1" "a-secreta"));
  // A folder name with spaces and 8-bit bytes is quoted or sent as a literal too.
  auto session = imap_connect(account("localhost", server_->port(), "alice"), "alice-secret");
  ASSERT_TRUE(session);
  auto folder = (*session)->examine("Archivo/A&APE-o 2024");
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->exists, 1u);
  auto missing = (*session)->examine("Carpeta \xc3\xb1 que no existe");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.failure().kind, imap::FailureKind::Rejected);
}

TEST_F(ImapConnect, WrongPasswordGivesTheLoginTextWithoutTheCommand) {
  auto session = imap_connect(account("localhost", server_->port(), "alice"), "not-the-password");
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error(), "Usuario o contraseña incorrectos (NO [AUTHENTICATIONFAILED] Authentication failed.)");
  // Checked apart from the exact text, so a leaked password is still reported if the wording above
  // changes.
  EXPECT_EQ(session.error().find("not-the-password"), std::string::npos);
}

TEST_F(ImapConnect, FailuresOfEveryStepGiveTheirTexts) {
  testing::ClosedPort closed;
  testing::PlainServer plain("* OK plain IMAP here\r\n");
  // Offers TLS 1.1 only. Security level 0 lets OpenSSL use that old version, so the refusal comes
  // from the version mismatch between the two sides.
  testing::OpenSslServer old_tls({"-cert", dir() + "/localhost.pem", "-key", dir() + "/localhost.key", "-tls1_1",
                                  "-cipher", "DEFAULT:@SECLEVEL=0"});
  const std::vector<std::string> other_cert = {"-cert", dir() + "/wrong.example.pem", "-key",
                                              dir() + "/wrong.example.key"};
  // Both peers present the same certificate, but one is reached by name and the other by address,
  // since OpenSSL reports the two mismatches with different reasons.
  testing::OpenSslServer other_name(other_cert, "localhost");
  testing::OpenSslServer other_address(other_cert);
  // Each case pairs a peer with the exact error expected. The peers are created first because the
  // table reads their ports.
  struct Case {
    std::string host;
    std::uint16_t port;
    std::string text;
  } cases[] = {
      {"127.0.0.1", closed.port(),
       "No se pudo conectar a 127.0.0.1:" + std::to_string(closed.port()) + " (Connection refused)"},
      {"127.0.0.1", plain.port(), "Conexión segura rechazada (wrong version number)"},
      {"127.0.0.1", old_tls.port(), "Conexión segura rechazada (tlsv1 alert protocol version)"},
      {"localhost", other_name.port(), "Conexión segura rechazada (certificate verify failed: hostname mismatch)"},
      {"127.0.0.1", other_address.port(),
       "Conexión segura rechazada (certificate verify failed: IP address mismatch)"},
  };
  for (const auto& c : cases) {
    auto session = imap_connect(account(c.host, c.port, "alice"), "alice-secret");
    // An unexpected success ends the test, as there would be no error to compare; a wrong text
    // only marks a failure and the next case runs.
    ASSERT_FALSE(session) << c.text;
    EXPECT_EQ(session.error(), c.text);
  }
}

TEST_F(ImapConnect, AServerThatStopsAnsweringTimesOut) {
  // s_server completes the handshake and then says nothing: no greeting arrives.
  testing::OpenSslServer silent({"-cert", dir() + "/localhost.pem", "-key", dir() + "/localhost.key"});
  imap::Timeouts quick;
  // Only the read limit is shortened, so the test waits about 300 ms for the missing greeting.
  quick.read = std::chrono::milliseconds(300);
  auto session = imap_connect(account("localhost", silent.port(), "alice"), "alice-secret", quick);
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error(), "El servidor no respondió como IMAP (timed out)");
}

TEST_F(ImapConnect, OnlyTheTrustedRootsAreAccepted) {
  const char* saved = ::getenv("SSL_CERT_FILE");
  // Copied before the variable is changed, because setenv may invalidate the pointer from getenv.
  // The null check matters since a std::string can't be built from a null pointer.
  const std::string ca = saved ? saved : "";
  ::setenv("SSL_CERT_FILE", "/nonexistent/bundle.pem", 1);
  auto session = imap_connect(account("localhost", server_->port(), "alice"), "alice-secret");
  ::setenv("SSL_CERT_FILE", ca.c_str(), 1);
  // Asserted only after the variable is put back: a failed ASSERT leaves the test at once, and
  // later connections would then look for the nonexistent bundle.
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error(), "Conexión segura rechazada (certificate verify failed: unable to get local issuer certificate)");
}

}  // namespace
}  // namespace quorvel::mail
