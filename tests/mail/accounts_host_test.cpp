// The account commands end to end: quorvel-host against the private Dovecot. An account is saved
// with its password in the store, listed, tested, edited and removed; failures give their texts;
// no password is ever written under the data folder.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../dovecot/peers.hpp"
#include "../host/host_process.hpp"

namespace quorvel::mail {
namespace {

namespace fs = std::filesystem;
using host::test::HostProcess;

// Disabled, so that the runs a save starts leave lastSync and lastError alone.
std::string account_json(const std::string& id, const std::string& host, std::uint16_t port, const std::string& user,
                         const std::string& extra = "") {
  // The spaces and the tab around email and host are deliberate: stored_json expects them trimmed.
  // In a raw string \t stays two characters, which JSON then reads as a tab. The extra text goes
  // in just before the closing brace, so it must bring its own leading comma, as in
  // ,"category":"trabajo".
  return R"({"id":")" + id + R"(","email":" alice@example.com\t","host":" )" + host + R"( ","port":)" +
         std::to_string(port) + R"(,"username":")" + user + R"(","enabled":false)" + extra + "}";
}

std::string stored_json(const std::string& id, const std::string& host, std::uint16_t port, const std::string& user,
                        const std::string& category = "", bool enabled = false) {
  // Answers are compared as whole strings, so the order of the fields and the lack of spaces
  // count. The zeros at the end hold only for an account that has never been synchronised.
  return R"({"id":")" + id + R"(","email":"alice@example.com","host":")" + host + R"(","port":)" +
         std::to_string(port) + R"(,"username":")" + user + R"(","category":")" + category + R"(","enabled":)" +
         (enabled ? "true" : "false") + R"(,"lastSync":0,"lastError":"","uidValidity":0,"lastUid":0})";
}

// The password is pasted in as JSON: the caller passes the quotes and escapes with it, and the
// default null means that no password is given.
std::string save_line(const std::string& account, const std::string& password = "null") {
  return "mail_save_account {\"account\":" + account + ",\"password\":" + password + "}";
}

// The answer among the lines of `settle`.
std::string answer_of(const std::vector<std::string>& lines) {
  // A settled command also returns event lines, so the answer need not be the last line, nor the
  // first.
  for (const auto& l : lines) {
    if (l.starts_with("ok") || l.starts_with("err")) return l;
  }
  // Matches no expected answer, so a missing one fails the comparison with a readable text.
  return "<no answer>";
}

bool any_starts_with(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const auto& l : lines) {
    if (l.starts_with(prefix)) return true;
  }
  return false;
}

// Every byte of every file under `dir`.
std::string all_bytes_under(const fs::path& dir) {
  std::string out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    // An empty file sets the fail bit of the text stream. The stream is made anew for each file,
    // so that cannot swallow the contents of the next one.
    text << in.rdbuf();
    out += text.str();
  }
  return out;
}

// The Dovecot server is started once and shared by the tests of the suite, while each test gets a
// data folder of its own. The certificate variable is set before any test starts a host, because
// the host takes it from the environment it is started with.
class AccountsThroughTheHost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new testing::DovecotServer();
    ::setenv("SSL_CERT_FILE", server_->ca_file().c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static testing::DovecotServer* server_;
  std::uint16_t port() const { return server_->port(); }
  testing::TempDir data_{"quorvel-mail-data"};
};
testing::DovecotServer* AccountsThroughTheHost::server_ = nullptr;

TEST_F(AccountsThroughTheHost, SavedListedEditedAndRemoved) {
  {
    // The block ends this host before a second one opens the same data folder.
    HostProcess host({"--data", data_.path().string()});
    ASSERT_TRUE(host.running());
    EXPECT_EQ(host.ask("mail_accounts"), "ok []");

    const std::string stored = stored_json("acc-1", "localhost", port(), "alice");
    auto saved = host.settle(save_line(account_json("acc-1", "localhost", port(), "alice"), "\"alice-secret\""));
    EXPECT_EQ(answer_of(saved), "ok " + stored);
    EXPECT_TRUE(any_starts_with(saved, "event meetings:update "));
    EXPECT_EQ(host.ask("mail_accounts"), "ok [" + stored + "]");
    EXPECT_EQ(host.ask("mail_is_syncing"), "ok false");
    // The account is disabled, so the run leaves it untouched: the answer is the same text, with
    // lastSync still 0.
    EXPECT_EQ(answer_of(host.settle("mail_sync_now")), "ok [" + stored + "]");

    // The category alone: saved without a connection.
    const std::string edited = stored_json("acc-1", "localhost", port(), "alice", "trabajo");
    EXPECT_EQ(answer_of(host.settle(save_line(account_json("acc-1", "localhost", port(), "alice",
                                                            R"(,"category":"trabajo")")))),
              "ok " + edited);

    // A changed host is tested with the stored password: 127.0.0.1 is the same server.
    const std::string moved = stored_json("acc-1", "127.0.0.1", port(), "alice");
    // The request names no category, and the expected answer has an empty one: "trabajo" is not
    // carried over from the stored account.
    EXPECT_EQ(answer_of(host.settle(save_line(account_json("acc-1", "127.0.0.1", port(), "alice")))), "ok " + moved);

    // A second account of the same server with its own password.
    EXPECT_TRUE(answer_of(host.settle(save_line(account_json("acc-2", "localhost", port(), "bob"),
                                                R"("b\"o\\b-secret")")))
                    .starts_with("ok "));

    auto removed = host.exchange("mail_remove_account {\"id\":\"acc-2\"}");
    EXPECT_EQ(removed.back(), "ok null");
    EXPECT_TRUE(any_starts_with(removed, "event mail:updated [" + moved + "]"));
    // Removing an unknown id is no error: it answers null and still sends the unchanged list.
    auto nobody = host.exchange("mail_remove_account {\"id\":\"nobody\"}");
    EXPECT_EQ(nobody.back(), "ok null");
    EXPECT_TRUE(any_starts_with(nobody, "event mail:updated [" + moved + "]"));
    EXPECT_EQ(host.ask(".quit"), "ok");
  }
  // The list survives a restart; the in-memory store of the host does not, so an edit of the
  // connection settings now lacks the password.
  HostProcess again({"--data", data_.path().string()});
  EXPECT_EQ(again.ask("mail_accounts"), "ok [" + stored_json("acc-1", "127.0.0.1", port(), "alice") + "]");
  EXPECT_EQ(again.exchange(save_line(account_json("acc-1", "localhost", port(), "alice"))).back(),
            "err \"Falta la contraseña de la cuenta\"");
  EXPECT_EQ(again.ask(".quit"), "ok");

  // Read after both hosts have quit, so that what they write while closing is searched too.
  const std::string everything = all_bytes_under(data_.path());
  // The third form is the second password as it would look inside a JSON file, where the plain
  // form would not be found.
  for (const std::string secret : {"alice-secret", "b\"o\\b-secret", "b\\\"o\\\\b-secret"}) {
    EXPECT_EQ(everything.find(secret), std::string::npos) << secret;
  }
}

TEST_F(AccountsThroughTheHost, FailuresGiveTheirTextsAndChangeNothing) {
  testing::ClosedPort closed;
  HostProcess host({"--data", data_.path().string()});
  const std::string account = account_json("acc", "localhost", port(), "alice");
  // The cases run in order against one host. The third sends no password after the first sent a
  // wrong one, and its answer shows that a failed save leaves no password behind. An empty
  // password counts as a missing one, and a blank email is refused before any connection is tried.
  struct Case {
    std::string line, answer;
  } cases[] = {
      {save_line(account, "\"wrong-password\""),
       R"x(err "Usuario o contraseña incorrectos (NO [AUTHENTICATIONFAILED] Authentication failed.)")x"},
      {save_line(account_json("acc", "127.0.0.1", closed.port(), "alice"), "\"alice-secret\""),
       "err \"No se pudo conectar a 127.0.0.1:" + std::to_string(closed.port()) + " (Connection refused)\""},
      {save_line(account), R"(err "Falta la contraseña de la cuenta")"},
      {save_line(account, "\"\""), R"(err "Falta la contraseña de la cuenta")"},
      {save_line(R"({"id":"acc","email":" ","host":"h","port":0,"username":"u"})", "\"x\""),
       R"(err "Completa correo, servidor y usuario")"},
      {"mail_save_account {\"password\":\"x\"}",
       R"(err "invalid args `account` for command `mail_save_account`: command mail_save_account missing required key account")"},
      {"mail_remove_account {}", R"(err "invalid args `id` for command `mail_remove_account`: command mail_remove_account missing required key id")"},
  };
  // The answer is the last line of the exchange; events may come before it.
  for (const auto& c : cases) EXPECT_EQ(host.exchange(c.line).back(), c.answer) << c.line;
  EXPECT_EQ(host.ask("mail_accounts"), "ok []");
  // No accounts file at all, rather than one with an empty list: a refused save never gets as far
  // as writing.
  EXPECT_FALSE(fs::exists(data_.path() / "mail-accounts.json"));
  EXPECT_EQ(all_bytes_under(data_.path()).find("wrong-password"), std::string::npos);
  EXPECT_EQ(host.ask(".quit"), "ok");
}

TEST_F(AccountsThroughTheHost, AnUntrustedCertificateIsRefused) {
  const std::string trusted = server_->ca_file();
  ::setenv("SSL_CERT_FILE", (data_.path() / "no-such-bundle.pem").c_str(), 1);
  // Started while the variable names a bundle that does not exist. The host keeps the environment
  // it was started with, so putting the variable back on the next line serves the later tests and
  // does not reach this host.
  HostProcess host({"--data", data_.path().string()});
  ::setenv("SSL_CERT_FILE", trusted.c_str(), 1);
  // The password is right, so the refusal comes from the certificate alone.
  EXPECT_EQ(host.exchange(save_line(account_json("acc", "localhost", port(), "alice"), "\"alice-secret\"")).back(),
            R"x(err "Conexión segura rechazada (certificate verify failed: unable to get local issuer certificate)")x");
  EXPECT_EQ(host.ask(".quit"), "ok");
}

}  // namespace
}  // namespace quorvel::mail
