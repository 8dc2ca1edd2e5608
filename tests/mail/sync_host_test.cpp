// Synchronisation end to end: quorvel-host against the private Dovecot. A first run, a run with no
// change, new mail, a changed UIDVALIDITY, junk skipped, invitations becoming meetings (and a declined
// and a cancelled one leaving them), the queries, statistics, the raw copy opened, the export, and
// the server's flags left as they were.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "../dovecot/peers.hpp"
#include "../host/host_process.hpp"
#include "../ical/tz_guard.hpp"
#include "mail/file_io.hpp"
#include "mail/imap/session.hpp"

namespace quorvel::mail {
namespace {

namespace fs = std::filesystem;
using host::test::HostProcess;

std::string invitation(const std::string& method, const std::string& uid, const std::string& subject,
                       const std::string& extra = "") {
  return "From: Org <org@example.com>\r\nTo: alice@example.com\r\nSubject: " + subject +
         "\r\nDate: Thu, 05 Mar 2026 09:00:00 +0100\r\nMessage-ID: <" + uid + "-" + method +
         "@example.com>\r\nContent-Type: text/calendar; method=" + method +
         "; charset=utf-8\r\n\r\nBEGIN:VCALENDAR\r\nMETHOD:" + method + "\r\nBEGIN:VEVENT\r\nUID:" + uid +
         "\r\nSUMMARY:" + subject + "\r\nDTSTART:20260305T150000Z\r\n" + extra + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

std::string plain(const std::string& subject, const std::string& body, const std::string& date) {
  return "From: Ana <ana@example.com>\r\nSubject: " + subject + "\r\nDate: " + date + "\r\nMessage-ID: <" + subject +
         "@example.com>\r\n\r\n" + body + "\r\n";
}

std::size_t count_with(const std::vector<std::string>& lines, const std::string& part) {
  std::size_t n = 0;
  for (const auto& l : lines) n += l.find(part) != std::string::npos;
  return n;
}

class SyncThroughTheHost : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("SSL_CERT_FILE", server.ca_file().c_str(), 1);
    ASSERT_TRUE(server.save("alice", "INBOX", plain("Presupuesto", "El 50% del total", "Wed, 04 Mar 2026 10:00:00 +0000")));
    ASSERT_TRUE(server.save("alice", "INBOX", invitation("REQUEST", "ev-a", "Revisión A")));
    ASSERT_TRUE(server.save("alice", "INBOX", invitation("REQUEST", "ev-b", "Revisión B")));
    ASSERT_TRUE(server.save("alice", "INBOX", invitation("REQUEST", "ev-c", "Revisión C")));
    ASSERT_TRUE(server.save("alice", "INBOX", invitation("CANCEL", "ev-c", "Revisión C", "STATUS:CANCELLED\r\n")));
    ASSERT_TRUE(server.save("alice", "Enviados",
                            invitation("REPLY", "ev-b", "Revisión B",
                                       "ATTENDEE;PARTSTAT=DECLINED:mailto:Alice@Example.com\r\n")));
    ASSERT_TRUE(server.save("alice", "Archivo/Año 2024", plain("Viejo", "archivado", "Mon, 01 Jan 2024 09:00:00 +0000")));
    ASSERT_TRUE(server.save("alice", "Junk", plain("Oferta", "spam", "Mon, 02 Mar 2026 09:00:00 +0000")));
  }
  std::string save_line() const {
    return R"(mail_save_account {"account":{"id":"acc","email":"alice@example.com","host":"localhost","port":)" +
           std::to_string(server.port()) + R"(,"username":"alice"},"password":"alice-secret"})";
  }
  testing::ScopedTz tz{"Europe/Madrid"};  // the host inherits it: today and the shown start are Madrid times
  testing::DovecotServer server;
  testing::TempDir data{"quorvel-mail-data"};
};

TEST_F(SyncThroughTheHost, RunsQueriesRawCopiesAndExport) {
  HostProcess host({"--data", data.path().string()});
  EXPECT_EQ(host.ask(".now 2026-03-05T08:00:00"), "ok");
  const auto first = host.settle(save_line());
  EXPECT_EQ(count_with(first, "ok {\"id\":\"acc\""), 1u);
  EXPECT_GE(count_with(first, "event mail:progress {\"accountId\":\"acc\",\"folder\":\"Bandeja de entrada\""), 1u);
  EXPECT_EQ(count_with(first, "event mail:updated [{\"id\":\"acc\""), 1u);
  EXPECT_EQ(count_with(first, "\"lastError\":\"\""), 2u);  // the reply and the run's end
  std::string meetings;
  for (const auto& l : first) {
    if (l.starts_with("event meetings:update")) meetings = l;
  }
  EXPECT_NE(meetings.find("Revisión A"), std::string::npos) << meetings;
  EXPECT_EQ(meetings.find("Revisión B"), std::string::npos) << meetings;  // declined
  EXPECT_EQ(meetings.find("Revisión C"), std::string::npos) << meetings;  // cancelled

  EXPECT_EQ(host.ask("mail_folders"), R"(ok ["Bandeja de entrada","Archivo/Año 2024","Enviados"])");
  const std::string stats = host.ask("mail_stats");
  EXPECT_TRUE(stats.starts_with(R"(ok [{"accountId":"acc","messages":7,"meetings":3,"folders":)")) << stats;
  EXPECT_EQ(stats.find("\"archiveBytes\":0}"), std::string::npos) << stats;
  EXPECT_NE(host.ask(R"(mail_messages {"query":" 50% "})").find("\"subject\":\"Presupuesto\""), std::string::npos);
  EXPECT_NE(host.ask(R"(mail_messages {"folder":"Archivo/Año 2024","limit":0})").find("\"subject\":\"Viejo\""),
            std::string::npos);
  EXPECT_EQ(host.ask(R"(mail_messages {"accountId":"other"})"), "ok []");

  // The raw copies are the server's bytes.
  const auto listed = host.ask(R"(mail_messages {"query":"presupuesto"})");
  const auto at = listed.find("\"id\":\"") + 6;
  const std::string message = listed.substr(at, listed.find('"', at) - at);
  EXPECT_TRUE(message.starts_with("acc|INBOX|")) << listed;
  const auto opened = host.exchange("mail_open_original {\"id\":\"" + message + "\"}");
  ASSERT_GE(opened.size(), 2u);
  EXPECT_TRUE(opened[0].starts_with("open \"" + data.path().string() + "/mail-archive/acc/INBOX/")) << opened[0];
  EXPECT_EQ(host.ask(R"(mail_open_original {"id":"nada"})"), R"(err "Correo no encontrado")");
  MailAccount alice;
  alice.host = "localhost";
  alice.port = server.port();
  alice.username = "alice";
  auto session = imap_connect(alice, "alice-secret");
  ASSERT_TRUE(session);
  auto inbox = (*session)->examine("INBOX");
  auto uids = (*session)->uid_search_from(1);
  ASSERT_TRUE(inbox && uids);
  std::size_t compared = 0;
  ASSERT_TRUE((*session)->uid_fetch(*uids, imap::kFetchWhole, [&](imap::FetchItem&& item) {
    const auto copy = data.path() / "mail-archive" / "acc" / "INBOX" /
                      (std::to_string(*inbox->uid_validity) + "-" + std::to_string(*item.uid) + ".eml");
    EXPECT_EQ(read_whole_file(copy), item.body) << copy;
    ++compared;
  }));
  EXPECT_EQ(compared, 5u);
  EXPECT_NE(host.ask("mail_export_events").find("\"uid\":\"ev-b\""), std::string::npos);

  // Signing in starts a run; with no change it fetches nothing.
  const auto signed_in = host.settle(".session on");
  EXPECT_EQ(count_with(signed_in, "mail:progress"), 0u);
  EXPECT_EQ(count_with(signed_in, "notify"), 0u);

  // New mail: an invitation for today gives a notice (the auto-sync round answers after its run).
  ASSERT_TRUE(server.save("alice", "INBOX", invitation("REQUEST", "ev-d", "Revisión D")));
  const auto round = host.exchange(".mail-auto");
  EXPECT_EQ(round.back(), "ok");
  EXPECT_EQ(count_with(round, "event mail:progress"), 1u);
  ASSERT_EQ(count_with(round, "notify "), 1u);
  EXPECT_EQ(count_with(round, "Nueva reunión por correo"), 1u);
  EXPECT_EQ(count_with(round, "Revisión D · 05/03 16:00"), 1u);

  // A changed UIDVALIDITY (twice) fetches the folder again, but what it already holds is not stored,
  // listed or archived again: the rows and copies of the first UIDVALIDITY stay, alone.
  auto inbox_copies = [&] {
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(data.path() / "mail-archive" / "acc" / "INBOX")) n += entry.is_regular_file();
    return n;
  };
  for (const char* validity : {"777", "778"}) {
    ASSERT_TRUE(server.doveadm({"mailbox", "update", "-u", "alice", "--uid-validity", validity, "INBOX"}));
    EXPECT_EQ(host.exchange(".mail-auto").back(), "ok");
    EXPECT_EQ(host.ask(R"(mail_messages {"query":"presupuesto"})"), listed) << validity;
    EXPECT_TRUE(host.ask("mail_stats").starts_with(R"(ok [{"accountId":"acc","messages":8,)")) << validity;
    EXPECT_EQ(inbox_copies(), 6u) << validity;
  }

  // Nothing turned \Seen on the server.
  EXPECT_EQ(server.doveadm_output({"search", "-u", "alice", "mailbox", "*", "SEEN"}), "");
  EXPECT_EQ(host.ask(".quit"), "ok");
}

// A message above the headers-only size keeps its headers only, and the smaller one after it is still
// fetched in full and archived.
class LargeMessageThroughTheHost : public SyncThroughTheHost {
 protected:
  void SetUp() override {
    ::setenv("SSL_CERT_FILE", server.ca_file().c_str(), 1);
    std::string big = "From: Ana <ana@example.com>\r\nSubject: Grande\r\nMessage-ID: <grande@example.com>\r\n\r\n";
    const std::string line(1022, 'x');
    while (big.size() < 61u * 1024 * 1024) big += line + "\r\n";
    ASSERT_TRUE(server.save("alice", "INBOX", big));
    ASSERT_TRUE(server.save("alice", "INBOX", plain("Pequeno", "cuerpo", "Wed, 04 Mar 2026 10:00:00 +0000")));
  }
};

TEST_F(LargeMessageThroughTheHost, KeepsItsHeadersOnly) {
  HostProcess host({"--data", data.path().string()});
  const auto first = host.settle(save_line());
  EXPECT_EQ(count_with(first, "\"lastError\":\"\""), 2u);
  const std::string big = host.ask(R"(mail_messages {"query":"grande"})");
  EXPECT_NE(big.find("\"hasRaw\":false"), std::string::npos) << big;
  const std::string small = host.ask(R"(mail_messages {"query":"pequeno"})");
  EXPECT_NE(small.find("\"hasRaw\":true"), std::string::npos) << small;
  std::size_t copies = 0;
  for (const auto& entry : fs::recursive_directory_iterator(data.path() / "mail-archive")) copies += entry.is_regular_file();
  EXPECT_EQ(copies, 1u);
  // Both are behind the folder's position: the next run fetches nothing.
  const auto again = host.settle(".session on");
  EXPECT_EQ(count_with(again, "event mail:updated"), 1u);
  EXPECT_EQ(count_with(again, "event mail:progress"), 0u);
  EXPECT_EQ(host.ask(".quit"), "ok");
}

}  // namespace
}  // namespace quorvel::mail
