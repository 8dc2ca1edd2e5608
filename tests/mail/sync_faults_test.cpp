// A synchronisation broken off and then run to its end: the connection cut in the middle of the
// server's replies at several points, and the host killed at several progress counts. Afterwards
// nothing is lost, nothing is stored twice, the database is sound and every raw copy is the
// server's BODY[] byte for byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>

#include "../dovecot/cutting_proxy.hpp"
#include "../dovecot/peers.hpp"
#include "../host/host_process.hpp"
#include "mail/file_io.hpp"
#include "mail/imap/session.hpp"
#include "mail/store/mail_db.hpp"

namespace quorvel::mail {
namespace {

using host::test::HostProcess;

constexpr int kMessages = 60;

std::string save_line(std::uint16_t port) {
  return R"(mail_save_account {"account":{"id":"acc","email":"alice@example.com","host":"127.0.0.1","port":)" +
         std::to_string(port) + R"(,"username":"alice"},"password":"alice-secret"})";
}

// Reads lines until one starts with `prefix` (or the output ends); true when it came.
bool wait_for(HostProcess& host, const std::string& prefix) {
  while (auto line = host.read_line()) {
    if (line->starts_with(prefix)) return true;
  }
  return false;
}

// The temporary files left in the archive (streamed copies not renamed).
std::vector<std::string> temporary_files(const std::filesystem::path& data) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data / "mail-archive", ec)) {
    if (entry.path().extension() == ".tmp") out.push_back(entry.path().string());
  }
  return out;
}

// Up to the end of the run going on: its "mail:updated" line (returned; empty when none came) and the
// meeting list sent after it.
std::string wait_run_end(HostProcess& host) {
  std::string updated;
  while (auto line = host.read_line()) {
    if (line->starts_with("event mail:updated")) updated = *line;
    if (!updated.empty() && line->starts_with("event meetings:update")) break;
  }
  return updated;
}

class SyncFaults : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new testing::DovecotServer();
    ::setenv("SSL_CERT_FILE", server_->ca_file().c_str(), 1);
    // Messages of about 60 KB (some 3.8 MB in all), so that most of the stream is literal bytes.
    for (int i = 0; i < kMessages; ++i) {
      std::string body;
      for (int line = 0; line < 1400; ++line) body += "línea " + std::to_string(i) + "." + std::to_string(line) + " del mensaje con algo de texto\r\n";
      ASSERT_TRUE(server_->save("alice", "INBOX", "From: a@example.com\r\nSubject: Mensaje " + std::to_string(i) +
                                                      "\r\nMessage-ID: <m" + std::to_string(i) + "@x>\r\n\r\n" + body));
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // A run through an uncut connection to its end, then the store checked against the server.
  void finish_and_check(HostProcess& host, testing::CuttingProxy& proxy, const std::filesystem::path& data) {
    proxy.cut_after(0);
    host.send(".session on");
    const std::string updated = wait_run_end(host);
    ASSERT_FALSE(updated.empty());
    EXPECT_NE(updated.find("\"lastError\":\"\""), std::string::npos) << updated;

    auto db = open_mail_db(data);
    ASSERT_TRUE(db);
    auto check = db->prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check && check->step());
    EXPECT_EQ(check->column_text(0), std::string("ok"));

    MailAccount alice;
    alice.host = "localhost";
    alice.port = server_->port();
    alice.username = "alice";
    auto session = imap_connect(alice, "alice-secret");
    ASSERT_TRUE(session);
    auto inbox = (*session)->examine("INBOX");
    auto uids = (*session)->uid_search_from(1);
    ASSERT_TRUE(inbox && uids);
    ASSERT_EQ(uids->size(), static_cast<std::size_t>(kMessages));
    int compared = 0;
    ASSERT_TRUE((*session)->uid_fetch(*uids, imap::kFetchWhole, [&](imap::FetchItem&& item) {
      const std::string id = "acc|INBOX|" + std::to_string(*inbox->uid_validity) + "|" + std::to_string(*item.uid);
      auto row = db->prepare("SELECT raw_path FROM messages WHERE id = ?1");
      ASSERT_TRUE(row && row->bind(1, id));
      auto found = row->step();
      ASSERT_TRUE(found && *found) << id;
      EXPECT_EQ(read_whole_file(*row->column_text(0)), item.body) << id;
      ++compared;
    }));
    EXPECT_EQ(compared, kMessages);
    auto count = db->prepare("SELECT COUNT(*) FROM messages");
    ASSERT_TRUE(count && count->step());
    EXPECT_EQ(count->column_int64(0), kMessages);
    EXPECT_EQ(temporary_files(data), std::vector<std::string>{});
    // Every file left in the archive is a stored message's copy.
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data / "mail-archive", ec)) {
      if (!entry.is_regular_file()) continue;
      auto named = db->prepare("SELECT COUNT(*) FROM messages WHERE raw_path = ?1", entry.path().string());
      ASSERT_TRUE(named && named->step());
      EXPECT_EQ(named->column_int64(0), 1) << entry.path();
    }
    // Every message is in the search index, none waiting.
    auto indexed = db->prepare(
        "SELECT (SELECT COUNT(*) FROM messages_search_docsize), (SELECT COUNT(*) FROM messages_search_pending)");
    ASSERT_TRUE(indexed && indexed->step());
    EXPECT_EQ(indexed->column_int64(0), kMessages);
    EXPECT_EQ(indexed->column_int64(1), 0);
  }

  static testing::DovecotServer* server_;
};
testing::DovecotServer* SyncFaults::server_ = nullptr;

TEST_F(SyncFaults, ACutInTheMiddleOfTheRepliesLosesNothing) {
  for (const std::uint64_t cut : {300'000u, 1'700'000u, 3'000'000u}) {
    testing::TempDir data{"quorvel-mail-cut"};
    testing::CuttingProxy proxy(server_->port());
    proxy.cut_after(cut);
    HostProcess host({"--data", data.path().string()});
    host.send(save_line(proxy.port()));
    // The run that the save starts breaks off and records why.
    const std::string broken = wait_run_end(host);
    EXPECT_NE(broken.find("Lectura IMAP fallida ("), std::string::npos) << cut << ": " << broken;
    // The copy being streamed when the connection broke is not left behind.
    EXPECT_EQ(temporary_files(data.path()), std::vector<std::string>{}) << cut;
    finish_and_check(host, proxy, data.path());
    host.send(".quit");
  }
}

TEST_F(SyncFaults, AKilledRunResumesWithoutLossOrDuplicates) {
  for (const int batches : {1, 2}) {
    testing::TempDir data{"quorvel-mail-kill"};
    testing::CuttingProxy proxy(server_->port());
    {
      HostProcess host({"--data", data.path().string()});
      host.send(save_line(proxy.port()));
      for (int i = 0; i < batches; ++i) ASSERT_TRUE(wait_for(host, "event mail:progress")) << batches;
      // The destructor kills the host with SIGKILL while its run goes on.
    }
    HostProcess again({"--data", data.path().string()});
    EXPECT_NE(again.ask("mail_accounts").find("\"id\":\"acc\""), std::string::npos);
    again.send(save_line(proxy.port()));  // the host's in-memory store lost the password
    ASSERT_FALSE(wait_run_end(again).empty());
    finish_and_check(again, proxy, data.path());
    again.send(".quit");
  }
}

}  // namespace
}  // namespace quorvel::mail
