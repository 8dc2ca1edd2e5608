// quorvel-host against servers and mailboxes that mean harm: our own hostile IMAP server on loopback
// (and Dovecot beside it), hostile messages, a killed host, hostile command arguments. Every case
// ends with a clear error or within its bound, and nothing stored is lost or shown wrong.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "../dovecot/hostile_imap.hpp"
#include "../dovecot/peers.hpp"
#include "../host/host_process.hpp"
#include "../ical/tz_guard.hpp"
#include "mail/file_io.hpp"
#include "mail/store/mail_db.hpp"

namespace quorvel::mail {
namespace {

namespace fs = std::filesystem;
using host::test::HostProcess;
using testing::HostileImap;
using Conn = HostileImap::Connection;
using Command = HostileImap::Command;
constexpr std::uint64_t MB = 1'000'000;

std::string message(const std::string& subject, const std::string& extra_headers = "", const std::string& body = "hola") {
  return "From: Ana <ana@example.com>\r\nSubject: " + subject + "\r\nDate: Wed, 04 Mar 2026 10:00:00 +0000\r\n" +
         "Message-ID: <" + std::to_string(std::hash<std::string>{}(subject)) + "@example.com>\r\n" + extra_headers +
         "\r\n" + body + "\r\n";
}

// An invitation holding `events` daily series that start today (5 March 2026) at 16:00 Madrid time.
std::string invitation(const std::string& subject, int events, const std::string& description = "") {
  std::string ics = "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\n";
  for (int i = 0; i < events; ++i) {
    ics += "BEGIN:VEVENT\r\nUID:" + subject + "-" + std::to_string(i) + "\r\nSUMMARY:" + subject + " " + std::to_string(i) +
           "\r\nDTSTART:20260305T150000Z\r\nRRULE:FREQ=DAILY\r\nDESCRIPTION:" + description + "\r\nEND:VEVENT\r\n";
  }
  ics += "END:VCALENDAR\r\n";
  return message(subject, "Content-Type: text/calendar; method=REQUEST; charset=utf-8\r\n", ics);
}

std::string save_line(const std::string& id, std::uint16_t port, bool enabled, bool with_password,
                      const std::string& user = "alice") {
  return R"(mail_save_account {"account":{"id":")" + id + R"(","email":"alice@example.com","host":"localhost","port":)" +
         std::to_string(port) + R"(,"username":")" + user + R"(","enabled":)" + (enabled ? "true" : "false") +
         R"(},"password":)" + (with_password ? R"("alice-secret")" : "null") + "}";
}

// The lines of a run up to its end, the "mail:updated" line among them (empty when none came).
struct RunLines {
  std::vector<std::string> lines;
  std::string updated;
  std::size_t count(const std::string& part) const {
    std::size_t n = 0;
    for (const auto& l : lines) n += l.find(part) != std::string::npos;
    return n;
  }
};
RunLines run_of(std::vector<std::string> lines) {
  RunLines run{std::move(lines), {}};
  for (const auto& l : run.lines) {
    if (l.starts_with("event mail:updated")) run.updated = l;
  }
  return run;
}

// An account saved disabled (its connection test made, no run), then enabled without a password, so
// that the run this starts is the first that meets the server's behaviour; the lines of that run.
RunLines add_account(HostProcess& host, const std::string& id, std::uint16_t port, const std::string& user = "alice") {
  const auto saved = host.settle(save_line(id, port, false, true, user));
  EXPECT_EQ(run_of(saved).count("ok {\"id\":\"" + id + "\""), 1u) << saved.back();
  return run_of(host.settle(save_line(id, port, true, false, user)));
}

// The account's lastError in a "mail:updated" line.
std::string last_error(const std::string& updated, const std::string& id) {
  const auto at = updated.find("{\"id\":\"" + id + "\"");
  const auto from = updated.find("\"lastError\":\"", at);
  if (at == std::string::npos || from == std::string::npos) return "<none>";
  std::size_t end = from + 13;
  while (end < updated.size() && !(updated[end] == '"' && updated[end - 1] != '\\')) ++end;
  return updated.substr(from + 13, end - from - 13);
}

// The host's peak resident memory in bytes.
std::uint64_t peak_memory(const HostProcess& host) {
  std::ifstream status("/proc/" + std::to_string(host.pid()) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

std::vector<fs::path> files_under(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
    if (entry.is_regular_file()) out.push_back(entry.path());
  }
  return out;
}

// The id of the one listed message with this subject.
std::string message_id(HostProcess& host, const std::string& subject) {
  const std::string listed = host.ask(R"(mail_messages {"limit":1000})");
  const auto at = listed.find("\"subject\":\"" + subject + "\"");
  const auto id = listed.rfind("{\"id\":\"", at);
  if (at == std::string::npos || id == std::string::npos) return "<none>";
  std::string out;
  for (std::size_t i = id + 7; i < listed.size() && listed[i] != '"'; ++i) {
    if (listed[i] == '\\') ++i;
    out += listed[i];
  }
  return out;
}

void write_whole_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Twelve FETCH answers of 20 MB nobody asked for, ten with their UID before the literal and two
// after it; false once the client is gone.
bool send_unasked(Conn& c) {
  for (int i = 0; i < 12; ++i) {
    const std::string seq = std::to_string(100 + i), uid = std::to_string(1000 + i);
    const std::string open = i < 10 ? "* " + seq + " FETCH (UID " + uid + " BODY[] {" : "* " + seq + " FETCH (BODY[] {";
    if (!c.send(open + std::to_string(20 * MB) + "}\r\n") || !c.send_filler(20 * MB) ||
        !c.send(i < 10 ? ")\r\n" : " UID " + uid + ")\r\n")) {
      return false;
    }
  }
  return true;
}

class HostileServer : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("SSL_CERT_FILE", certs.ca_file().c_str(), 1); }
  void inbox(std::map<std::uint32_t, std::string> messages, std::uint32_t uid_validity = 7) {
    server.set_mailboxes({{"INBOX", uid_validity, std::move(messages)}});
  }

  testing::ScopedTz tz{"Europe/Madrid"};
  testing::TestCertificates certs;
  HostileImap server{certs.dir()};
  testing::TempDir data{"quorvel-hostile"};
};

// Seen 1: what one reply may hold. A LIST answer of 40 literals of 50 MB is refused at the second, the
// account failing with a clear error; FETCH answers nobody asked for are read to nowhere and the
// pass goes on; the host never holds more than a few of those literals.
TEST_F(HostileServer, AReplyHoldsNoMoreThanItsCap) {
  inbox({{1, message("Pedido")}});
  server.on_command([&](Conn& c, const Command& command) {
    if (command.verb == "LIST") {
      for (int i = 0; i < 40; ++i) {
        if (!c.send("* LIST () \"/\" {" + std::to_string(50 * MB) + "}\r\n") || !c.send_filler(50 * MB) || !c.send("\r\n")) {
          return true;
        }
      }
      return c.send(command.tag + " OK LIST done\r\n");
    }
    if (command.verb == "UID FETCH" && command.args[1].find("BODY.PEEK[]") != std::string::npos) {
      return !send_unasked(c);  // then the message asked for
    }
    return false;
  });
  HostProcess host({"--data", data.path().string()});
  RunLines listed = add_account(host, "acc", server.port());
  EXPECT_EQ(last_error(listed.updated, "acc"), "No se pudieron listar las carpetas (respuesta del servidor de más de 96 MiB)");
  EXPECT_LT(peak_memory(host), 400 * MB);

  // LIST answered plainly now: the unasked answers are dropped, the one asked for stored.
  server.on_command([&](Conn& c, const Command& command) {
    if (command.verb == "UID FETCH" && command.args[1].find("BODY.PEEK[]") != std::string::npos) return !send_unasked(c);
    return false;
  });
  const RunLines fetched = run_of(host.settle("mail_sync_now"));
  EXPECT_EQ(last_error(fetched.updated, "acc"), "");
  EXPECT_NE(host.ask(R"(mail_messages {})").find("\"subject\":\"Pedido\""), std::string::npos);
  EXPECT_NE(host.ask("mail_stats").find("\"messages\":1,"), std::string::npos);
  EXPECT_EQ(files_under(data.path() / "mail-archive").size(), 1u);  // the one asked for, nothing of the others
  EXPECT_LT(peak_memory(host), 400 * MB);
}

// Seen 4: a reply is bounded in time as a whole. A server that answers LIST one byte every 100 ms
// fails the account once the reply's time is up, although no single read waits that long; a message
// that keeps coming at the literal rate floor arrives whatever it takes beyond the reply's time; an
// untagged BYE ends the pass at once with the server's text.
TEST_F(HostileServer, AReplyEndsInTimeAndAByeEndsThePass) {
  const std::string slow = message("Lento", "", std::string(6000, 'x'));
  inbox({{1, message("Pedido")}});
  std::atomic<int> mode{0};
  server.on_command([&](Conn& c, const Command& command) {
    if (mode == 1 && command.verb == "LIST") {
      for (const char b : std::string("* LIST () \"/\" INBOX\r\n")) {
        if (!c.wait(std::chrono::milliseconds(100)) || !c.send(std::string(1, b))) return true;
      }
      for (;;) {
        if (!c.wait(std::chrono::milliseconds(100)) || !c.send(" ")) return true;
      }
    }
    if (mode == 2 && command.verb == "UID FETCH" && command.args[1].find("BODY.PEEK[]") != std::string::npos) {
      // 6 KB at some 2 KB/s: three times the reply's time, above the floor of 1 KB/s.
      std::string out = "* 2 FETCH (UID 2 BODY[] " + HostileImap::literal(slow) + ")\r\n" + command.tag + " OK done\r\n";
      for (std::size_t at = 0; at < out.size(); at += 200) {
        if (!c.wait(std::chrono::milliseconds(100)) || !c.send(out.substr(at, 200))) return true;
      }
      return true;
    }
    if (mode == 3 && command.verb == "EXAMINE") {
      c.send("* BYE Servidor en mantenimiento\r\n");
      while (c.wait(std::chrono::milliseconds(50))) {
      }
      return true;
    }
    return false;
  });
  HostProcess host({"--data", data.path().string()});
  EXPECT_EQ(host.ask(".mail-timeouts 1000 60000 1000"), "ok");
  add_account(host, "acc", server.port());

  mode = 1;
  const auto started = std::chrono::steady_clock::now();
  RunLines dripped = run_of(host.settle("mail_sync_now"));
  EXPECT_EQ(last_error(dripped.updated, "acc"), "No se pudieron listar las carpetas (el servidor no terminó su respuesta en 1 s)");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));

  inbox({{1, message("Pedido")}, {2, slow}});
  mode = 2;
  const auto slow_start = std::chrono::steady_clock::now();
  RunLines slowly = run_of(host.settle("mail_sync_now"));
  EXPECT_EQ(last_error(slowly.updated, "acc"), "");
  EXPECT_GT(std::chrono::steady_clock::now() - slow_start, std::chrono::seconds(2));  // it did outlast the reply's time
  EXPECT_NE(host.ask(R"(mail_messages {"query":"lento"})").find("\"hasRaw\":true"), std::string::npos);

  // With the product's own reply time, the BYE still ends the pass at once.
  EXPECT_EQ(host.ask(".mail-timeouts 120000 120000 1024"), "ok");
  mode = 3;
  RunLines bye = run_of(host.settle("mail_sync_now"));
  EXPECT_EQ(last_error(bye.updated, "acc"), "No se pudo abrir la carpeta Bandeja de entrada (BYE Servidor en mantenimiento)");
  server.on_greeting([](Conn& c) {
    c.send("* BYE Demasiadas conexiones\r\n");
    while (c.wait(std::chrono::milliseconds(50))) {
    }
  });
  bye = run_of(host.settle("mail_sync_now"));
  EXPECT_EQ(last_error(bye.updated, "acc"), "El servidor no respondió como IMAP (BYE Demasiadas conexiones)");
}

// Seen 2: error texts stay short. 100 folders whose EXAMINE fails with a NO text of 1 MB give a
// lastError of at most 2,000 characters, cut with "…", in memory, in the accounts file and in the event.
TEST_F(HostileServer, ErrorTextsAreBounded) {
  std::vector<HostileImap::Mailbox> boxes{{"INBOX", 7, {{1, message("Pedido")}}}};
  for (int i = 0; i < 100; ++i) boxes.push_back({"Carpeta " + std::to_string(i), 7, {}});
  server.set_mailboxes(boxes);
  server.on_command([&](Conn& c, const Command& command) {
    if (command.verb != "EXAMINE" || command.args[0] == "INBOX") return false;
    return c.send(command.tag + " NO ") && c.send_filler(MB, 'n') && c.send("\r\n");
  });
  HostProcess host({"--data", data.path().string()});
  const RunLines run = add_account(host, "acc", server.port());
  const std::string error = last_error(run.updated, "acc");
  EXPECT_TRUE(error.starts_with("No se pudo abrir la carpeta Carpeta 0 (NO nnn")) << error.substr(0, 100);
  EXPECT_TRUE(error.ends_with("…")) << error.substr(error.size() - 100);
  EXPECT_LE(error.size(), 2001u * 2);  // 2,000 characters, none wider than two bytes
  EXPECT_LT(run.updated.size(), 10'000u);
  EXPECT_LT(fs::file_size(data.path() / "mail-accounts.json"), 10'000u);
  const std::string accounts = host.ask("mail_accounts");
  EXPECT_LT(accounts.size(), 10'000u);
  EXPECT_NE(accounts.find(error), std::string::npos);
  EXPECT_NE(host.ask(R"(mail_messages {})").find("\"subject\":\"Pedido\""), std::string::npos);  // the other folder went on

  // An accounts file an earlier version left with an error of any length is cut as it is read.
  EXPECT_EQ(host.ask(".quit"), "ok");
  {
    std::ifstream in(data.path() / "mail-accounts.json");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto at = text.find(error);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, error.size(), std::string(MB, 'e'));
    std::ofstream(data.path() / "mail-accounts.json", std::ios::binary | std::ios::trunc) << text;
  }
  HostProcess again({"--data", data.path().string()});
  EXPECT_NE(again.ask("mail_accounts").find("\"lastError\":\"" + std::string(2000, 'e') + "…\""), std::string::npos);
}

// Seen 3: raw copies never share a file. Folders whose names give the same readable name, and the
// names ".", "..", "...", "/" and "~", each get their own copy, which is the one opened for their
// message; a name of 300 characters gets one too; two accounts whose ids give the same readable name
// keep their copies apart, and removing one leaves the other's.
TEST_F(HostileServer, EveryFolderAndAccountHasCopiesOfItsOwn) {
  const std::vector<std::string> names = {"Clientes/Norte", "Clientes_Norte", ".", "..", "...", "/", "~",
                                          std::string(300, 'L')};
  std::vector<HostileImap::Mailbox> boxes{{"INBOX", 7, {}}};
  for (std::size_t i = 0; i < names.size(); ++i) boxes.push_back({names[i], 7, {{7, message("Mensaje de la carpeta " + std::to_string(i))}}});
  server.set_mailboxes(boxes);
  HostProcess host({"--data", data.path().string()});
  for (const char* id : {"a b", "a_b"}) {
    const RunLines run = add_account(host, id, server.port());
    EXPECT_EQ(last_error(run.updated, id), "") << id;
  }
  auto opened_copy = [&](const std::string& id) -> std::string {
    const auto lines = host.exchange("mail_open_original {\"id\":" + json_string(id) + "}");
    if (lines.size() < 2 || !lines[0].starts_with("open \"")) return "<not opened: " + lines.back() + ">";
    return read_whole_file(lines[0].substr(6, lines[0].size() - 7)).value_or("<unreadable>");
  };
  for (const char* account : {"a b", "a_b"}) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string id = std::string(account) + "|" + names[i] + "|7|7";
      EXPECT_EQ(opened_copy(id), message("Mensaje de la carpeta " + std::to_string(i))) << id;
    }
  }
  EXPECT_EQ(files_under(data.path() / "mail-archive").size(), 2 * names.size());

  EXPECT_EQ(host.exchange(R"(mail_remove_account {"id":"a b"})").back(), "ok null");
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string id = "a_b|" + names[i] + "|7|7";
    EXPECT_EQ(opened_copy(id), message("Mensaje de la carpeta " + std::to_string(i))) << id;
  }
  EXPECT_EQ(files_under(data.path() / "mail-archive").size(), names.size());
}

// Archives written before: each copy opens from where its raw_path says; an account's earlier folder
// is counted and removed with it when no other account had that name, and when another one had it,
// removing the account takes only its own copies out of it.
TEST_F(HostileServer, ArchivesWrittenBeforeStayReadableAndApart) {
  const fs::path root = data.path() / "mail-archive";
  struct Stored {
    std::string account, id, path, bytes;
  } const stored[] = {
      {"a b", "a b|INBOX|7|1", (root / "a_b" / "INBOX" / "7-1.eml").string(), message("De a b")},
      {"a_b", "a_b|INBOX|7|2", (root / "a_b" / "INBOX" / "7-2.eml").string(), message("De a_b")},
      {"x@y", "x@y|INBOX|7|3", (root / "x_y" / "INBOX" / "7-3.eml").string(), message("De x@y")},
  };
  {
    auto db = open_mail_db(data.path());
    ASSERT_TRUE(db);
    for (const auto& s : stored) {
      fs::create_directories(fs::path(s.path).parent_path());
      write_whole_file(s.path, s.bytes);
      auto st = db->prepare("INSERT INTO messages (id, account_id, folder, uid, subject, date, raw_path) VALUES (?1, ?2, 'INBOX', 1, 'x', '2026-03-04T11:00', ?3)");
      ASSERT_TRUE(st && st->bind(1, s.id) && st->bind(2, s.account) && st->bind(3, s.path) && st->run());
    }
  }
  std::string accounts = "[";
  for (const auto& s : stored) {
    accounts += std::string(accounts.size() > 1 ? "," : "") + R"({"id":")" + s.account +
                R"(","email":"alice@example.com","host":"localhost","port":993,"username":"alice","category":"","enabled":false,"lastSync":0,"lastError":"","uidValidity":0,"lastUid":0})";
  }
  write_whole_file(data.path() / "mail-accounts.json", accounts + "]");

  HostProcess host({"--data", data.path().string()});
  for (const auto& s : stored) {
    const auto lines = host.exchange("mail_open_original {\"id\":" + json_string(s.id) + "}");
    EXPECT_EQ(lines.front(), "open " + json_string(s.path)) << s.id;
  }
  const std::string stats = host.ask("mail_stats");
  EXPECT_NE(stats.find(R"("accountId":"x@y","messages":1,"meetings":0,"folders":0,"archiveBytes":)" +
                       std::to_string(stored[2].bytes.size()) + "}"),
            std::string::npos)
      << stats;
  for (const char* id : {"a b", "x@y"}) {
    EXPECT_EQ(host.exchange(R"(mail_remove_account {"id":")" + std::string(id) + R"("})").back(), "ok null");
  }
  EXPECT_EQ(files_under(root), std::vector<fs::path>{stored[1].path});
  EXPECT_FALSE(fs::exists(root / "x_y"));
}

// Seen 5 and 10: one mail cannot flood the meetings. A message of 3,000 daily invitations gives 25
// events; delivered with 30 more invitations to a folder synchronised before, the run shows 20
// notifications and says the other 35 in one. The meeting link of an invitation is taken by its host
// as a URL parser takes it: the user information before "@" is not the host.
TEST_F(HostileServer, OneMailCannotFloodTheMeetings) {
  inbox({{1, message("Pedido")}});
  HostProcess host({"--data", data.path().string()});
  EXPECT_EQ(host.ask(".now 2026-03-05T08:00:00"), "ok");
  add_account(host, "acc", server.port());
  host.settle(".session on");  // a run that finds nothing new

  std::map<std::uint32_t, std::string> messages{{1, message("Pedido")}, {2, invitation("Diaria", 3000)}};
  for (std::uint32_t i = 0; i < 30; ++i) {
    messages[3 + i] = invitation("Revisión " + std::to_string(i), 1,
                                 "https://meet.google.com@evil.example/x https://zoom.us/j/123");
  }
  inbox(messages);
  const RunLines run = run_of(host.exchange(".mail-auto"));  // answered after its run, notifications included
  EXPECT_EQ(last_error(run.updated, "acc"), "");
  EXPECT_EQ(run.count("notify "), 21u);
  EXPECT_EQ(run.count("Nueva reunión por correo"), 20u);
  EXPECT_EQ(run.count(R"("Nuevas reuniones por correo")"), 1u);
  EXPECT_EQ(run.count("Y 35 reuniones nuevas más"), 1u);
  EXPECT_NE(host.ask("mail_stats").find(R"("meetings":55,)"), std::string::npos);
  std::string meetings;
  for (const auto& l : run.lines) {
    if (l.starts_with("event meetings:update")) meetings = l;
  }
  EXPECT_LT(meetings.size(), 10 * MB);
  EXPECT_EQ(meetings.find("evil.example"), std::string::npos);
  EXPECT_NE(meetings.find(R"("link":"https://zoom.us/j/123")"), std::string::npos);
}

// Seen 6: the text arguments of the mail commands are bounded where they come in: a search text of
// 10 MB, and ids of 100 KB, are refused at once with their errors; a search text of 1,000
// characters is still searched.
TEST_F(HostileServer, LongArgumentsAreRefusedAtTheCommand) {
  HostProcess host({"--data", data.path().string()});
  const std::string huge(10 * MB, 'a'), long_id(100'000, 'i');
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(host.ask(R"(mail_messages {"query":")" + huge + R"("})"),
            R"x(err "La búsqueda es demasiado larga (más de 1000 caracteres)")x");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(host.ask(R"(mail_messages {"query":")" + std::string(1000, 'a') + R"("})"), "ok []");
  const struct {
    std::string line, argument;
  } refused[] = {
      {R"(mail_messages {"accountId":")" + long_id + R"("})", "accountId"},
      {R"(mail_messages {"folder":")" + long_id + R"("})", "folder"},
      {R"(mail_message {"id":")" + long_id + R"("})", "id"},
      {R"(mail_message {"id":"x","messageId":")" + long_id + R"("})", "messageId"},
      {R"(mail_open_original {"id":")" + long_id + R"("})", "id"},
      {R"(mail_remove_account {"id":")" + long_id + R"("})", "id"},
      {R"(mail_save_account {"account":{"id":")" + long_id + R"(","email":"a@b.c","host":"h","port":993,"username":"u"}})",
       "account.id"},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(host.ask(r.line), "err \"El argumento " + r.argument + " es demasiado largo (más de 65536 bytes)\"")
        << r.line.substr(0, 40);
  }
}

// Seen 8 and 9: after a host killed in the middle of a fetch, and messages deleted on the server
// meanwhile, the next pass of the folder leaves no temporary file and no copy of a message it does
// not hold, and the archive's size is that of the copies kept. A raw copy refused by the opener (a
// path outside the archive, a folder named like a copy) says why.
TEST_F(HostileServer, TheNextPassRemovesWhatAKilledOneLeft) {
  std::map<std::uint32_t, std::string> messages;
  for (std::uint32_t uid = 1; uid <= 60; ++uid) messages[uid] = message("Mensaje " + std::to_string(uid));
  inbox({{1, messages[1]}});
  std::atomic<bool> hang{false}, hanging{false};
  server.on_command([&](Conn& c, const Command& command) {
    if (!hang || command.verb != "UID FETCH" || command.args[1].find("BODY.PEEK[]") == std::string::npos) return false;
    // Half a message, then nothing more.
    c.send("* 2 FETCH (UID 2 BODY[] {" + std::to_string(messages[2].size()) + "}\r\n" + messages[2].substr(0, 20));
    hanging = true;
    while (c.wait(std::chrono::milliseconds(20))) {
    }
    return true;
  });
  const fs::path inbox_copies = data.path() / "mail-archive" / "acc" / "INBOX";
  auto temporary_files = [&] {
    std::size_t n = 0;
    for (const auto& f : files_under(inbox_copies)) n += f.extension() == ".tmp";
    return n;
  };
  {
    HostProcess host({"--data", data.path().string()});
    add_account(host, "acc", server.port());
    inbox(messages);
    hang = true;
    host.send("mail_sync_now");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((!hanging || temporary_files() < 25) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GE(temporary_files(), 25u);  // the batch's files made ahead, one being written
    // The destructor kills the host with SIGKILL.
  }
  // A copy whose batch never committed, as a kill between its rename and the commit leaves it.
  write_whole_file(inbox_copies / "7-40.eml", messages[40]);
  hang = false;
  inbox({{1, messages[1]}});  // the others deleted on the server meanwhile
  HostProcess host({"--data", data.path().string()});
  host.settle(save_line("acc", server.port(), true, true));  // the host's password store is in memory
  EXPECT_EQ(temporary_files(), 0u);
  const auto kept = files_under(data.path() / "mail-archive");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0], inbox_copies / "7-1.eml");
  EXPECT_NE(host.ask("mail_stats").find("\"archiveBytes\":" + std::to_string(messages[1].size()) + "}"), std::string::npos);

  // The copy's path is what the store says; a path outside the archive, or a folder, is refused.
  const fs::path outside = data.path() / "outside.eml";
  write_whole_file(outside, messages[1]);
  fs::create_directories(inbox_copies / "x.eml");
  for (const auto& [path, cause] : {std::pair<fs::path, std::string>{outside, "está fuera del archivo de correo"},
                                    {inbox_copies / "x.eml", "no es una copia de correo"}}) {
    {
      auto db = open_mail_db(data.path());
      ASSERT_TRUE(db);
      auto st = db->prepare("UPDATE messages SET raw_path = ?1 WHERE id = 'acc|INBOX|7|1'");
      ASSERT_TRUE(st && st->bind(1, path.string()) && st->run());
    }
    EXPECT_EQ(host.ask(R"(mail_open_original {"id":"acc|INBOX|7|1"})"),
              "err \"No se pudo abrir el correo original (" + cause + ")\"");
  }
}

// Seen 10: open_url refuses a mailto that asks for an attachment; the next link is opened.
TEST_F(HostileServer, AMailtoWithAnAttachmentIsNotOpened) {
  HostProcess host({"--data", data.path().string()});
  for (const char* url : {"mailto:ana@example.com?attach=/etc/passwd", "mailto:ana@example.com?Attachment=%2Fetc%2Fpasswd"}) {
    EXPECT_EQ(host.exchange(R"(open_url {"url":")" + std::string(url) + R"("})"), std::vector<std::string>{"ok null"});
  }
  EXPECT_EQ(host.exchange(R"(open_url {"url":"mailto:ana@example.com?subject=Hola"})"),
            (std::vector<std::string>{R"(open "mailto:ana@example.com?subject=Hola")", "ok null"}));
}

// A large message on a slow link: 20 MB at some twenty times the floor (as 20 KB/s is to 1 KiB/s),
// more than twice the reply's time in all, arrives with the messages beside it; a server that stops
// in the middle of one fails the pass within the reply's time of its last byte, not at the read
// time-out, and the messages after it are stored all the same. (The reply's time leaves room for a
// loaded machine's own pauses.)
TEST_F(HostileServer, ALargeMessageOnASlowLinkArrivesAndAStallEndsInTime) {
  const std::string large = message("Grande", "", std::string(20 * MB, 'g'));
  inbox({{1, message("Antes")}, {2, large}, {3, message("Después")}});
  server.set_fetch_rate(2 * MB);
  HostProcess host({"--data", data.path().string()});
  EXPECT_EQ(host.ask(".mail-timeouts 4000 60000 102400"), "ok");
  const auto started = std::chrono::steady_clock::now();
  const RunLines run = add_account(host, "acc", server.port());
  EXPECT_EQ(last_error(run.updated, "acc"), "");
  EXPECT_GT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
  EXPECT_NE(host.ask("mail_stats").find("\"messages\":3,"), std::string::npos);
  EXPECT_NE(host.ask(R"(mail_messages {"query":"grande"})").find("\"hasRaw\":true"), std::string::npos);

  server.set_fetch_rate(0);
  inbox({{1, message("Antes")}, {2, large}, {3, message("Después")}, {4, large}, {5, message("Último")}});
  server.on_command([&](Conn& c, const Command& command) {
    if (command.verb != "UID FETCH" || command.args[0] != "4" || command.args[1].find("BODY.PEEK[]") == std::string::npos) {
      return false;
    }
    c.send("* 4 FETCH (UID 4 BODY[] {" + std::to_string(large.size()) + "}\r\n");
    c.send_filler(MB);
    while (c.wait(std::chrono::milliseconds(20))) {
    }
    return true;
  });
  const auto stalled = std::chrono::steady_clock::now();
  const RunLines stall = run_of(host.settle("mail_sync_now"));
  EXPECT_EQ(last_error(stall.updated, "acc").rfind("Lectura IMAP fallida (el servidor no terminó su respuesta en ", 0), 0u)
      << last_error(stall.updated, "acc");
  EXPECT_LT(std::chrono::steady_clock::now() - stalled, std::chrono::seconds(20));
  EXPECT_NE(host.ask("mail_stats").find("\"messages\":4,"), std::string::npos);
  EXPECT_NE(host.ask(R"(mail_messages {"query":"ltimo"})").find("\"subject\":\"Último\""), std::string::npos);
}

// A message is stored once whatever the server numbers it, whatever its Date and the machine's zone:
// three messages (one without Message-ID, one without Message-ID and Date, one plain) stay three
// rows after a new UIDVALIDITY read on another day in another zone, and again after one more when
// their rows were stored before they kept their fingerprint (their copies give it).
TEST_F(HostileServer, AMessageIsStoredOnceWhateverTheUidValidityDateAndZone) {
  const std::string report = "From: cron@example.com\r\nSubject: Informe diario\r\nDate: Wed, 04 Mar 2026 23:30:00 +0000\r\n\r\nTodo bien\r\n";
  const std::string notice = "From: avisos@example.com\r\nSubject: Aviso\r\n\r\nSin fecha\r\n";
  inbox({{1, report}, {2, notice}, {3, message("Pedido")}}, 7);
  auto messages_in = [](HostProcess& host) {
    const std::string stats = host.ask("mail_stats");
    const auto at = stats.find("\"messages\":");
    return at == std::string::npos ? -1 : std::stoi(stats.substr(at + 11));
  };
  {
    HostProcess host({"--data", data.path().string()});
    EXPECT_EQ(host.ask(".now 2026-03-05T08:00:00"), "ok");
    add_account(host, "acc", server.port());
    EXPECT_EQ(messages_in(host), 3);
  }
  testing::ScopedTz elsewhere{"America/New_York"};
  for (const std::uint32_t uid_validity : {8u, 9u}) {
    if (uid_validity == 9u) {
      // Rows as an earlier version stored them: no fingerprint.
      auto db = open_mail_db(data.path());
      ASSERT_TRUE(db && db->exec("UPDATE messages SET fingerprint = ''"));
    }
    server.set_uid_validity("INBOX", uid_validity);
    HostProcess host({"--data", data.path().string()});
    EXPECT_EQ(host.ask(".now 2026-03-06T20:00:00"), "ok");
    const RunLines run = run_of(host.settle(save_line("acc", server.port(), true, true)));
    EXPECT_EQ(last_error(run.updated, "acc"), "") << uid_validity;
    EXPECT_EQ(messages_in(host), 3) << uid_validity;
  }
}

// A folder renamed or deleted on the server loses its rows, copies and listing at the next pass; a
// listing without INBOX (no listing of the whole account) removes nothing.
TEST_F(HostileServer, AFolderGoneFromTheServerIsForgotten) {
  const std::map<std::uint32_t, std::string> project{{1, message("Plan")}, {2, message("Presupuesto")}};
  server.set_mailboxes({{"INBOX", 7, {{1, message("Pedido")}}}, {"Proyecto", 7, project}});
  HostProcess host({"--data", data.path().string()});
  add_account(host, "acc", server.port());
  EXPECT_EQ(host.ask("mail_folders"), R"(ok ["Bandeja de entrada","Proyecto"])");
  ASSERT_EQ(files_under(data.path() / "mail-archive" / "acc" / "Proyecto").size(), 2u);

  server.set_mailboxes({{"INBOX", 7, {{1, message("Pedido")}}}, {"Proyecto2", 7, project}});
  RunLines renamed = run_of(host.settle("mail_sync_now"));
  EXPECT_EQ(last_error(renamed.updated, "acc"), "");
  EXPECT_EQ(host.ask("mail_folders"), R"(ok ["Bandeja de entrada","Proyecto2"])");
  EXPECT_NE(host.ask("mail_stats").find(R"("messages":3,"meetings":0,"folders":2,)"), std::string::npos);
  EXPECT_FALSE(fs::exists(data.path() / "mail-archive" / "acc" / "Proyecto"));
  EXPECT_EQ(files_under(data.path() / "mail-archive").size(), 3u);

  server.set_mailboxes({{"Proyecto2", 7, project}});
  host.settle("mail_sync_now");
  EXPECT_EQ(host.ask("mail_folders"), R"(ok ["Bandeja de entrada","Proyecto2"])");
}

// A removal whose accounts file cannot be written answers so and keeps the account, its rows and
// its password: the next run still gets through.
TEST_F(HostileServer, ARemovalThatCannotWriteKeepsTheAccount) {
  inbox({{1, message("Pedido")}});
  HostProcess host({"--data", data.path().string()});
  add_account(host, "acc", server.port());
  fs::create_directory(data.path() / "mail-accounts.tmp");
  EXPECT_EQ(host.ask(R"(mail_remove_account {"id":"acc"})"), R"x(err "No se pudo quitar la cuenta (Is a directory)")x");
  EXPECT_NE(host.ask("mail_accounts").find(R"({"id":"acc")"), std::string::npos);
  EXPECT_NE(read_whole_file(data.path() / "mail-accounts.json").value_or("").find(R"({"id":"acc")"), std::string::npos);
  EXPECT_NE(host.ask("mail_stats").find("\"messages\":1,"), std::string::npos);
  EXPECT_EQ(files_under(data.path() / "mail-archive").size(), 1u);
  fs::remove(data.path() / "mail-accounts.tmp");
  EXPECT_EQ(last_error(run_of(host.settle("mail_sync_now")).updated, "acc"), "");  // the password is still there

  EXPECT_EQ(host.exchange(R"(mail_remove_account {"id":"acc"})").back(), "ok null");
  EXPECT_EQ(host.ask("mail_accounts"), "ok []");
  EXPECT_EQ(files_under(data.path() / "mail-archive").size(), 0u);
}

// A store whose rows cannot be read answers with SQLite's error rather than with empty figures or
// no meetings: here the events and replies are views whose every value fails.
TEST_F(HostileServer, AStoreThatCannotBeReadSaysSo) {
  {
    auto db = open_mail_db(data.path());
    ASSERT_TRUE(db);
    for (const char* table : {"events", "responses"}) {
      const std::string failing = "json_extract('x', '$')";
      const std::string columns = std::string(table) == "events" ? "key, uid, account_id, data" : "uid, account_id, partstat, stamp";
      std::string select;
      for (const char* name : {"a", "b", "c", "d"}) select += (select.empty() ? "" : ", ") + failing + " AS " + name;
      ASSERT_TRUE(db->exec(std::string("DROP TABLE ") + table + "; CREATE VIEW " + table + " (" + columns + ") AS SELECT " + select))
          << db->last_error();
    }
  }
  write_whole_file(data.path() / "mail-accounts.json",
                   R"([{"id":"acc","email":"alice@example.com","host":"localhost","port":993,"username":"alice","category":"","enabled":false,"lastSync":0,"lastError":"","uidValidity":0,"lastUid":0}])");
  HostProcess host({"--data", data.path().string()});
  for (const char* command : {"mail_stats", "mail_export_events"}) {
    EXPECT_EQ(host.ask(command), R"(err "malformed JSON")") << command;
  }
}

// Against Dovecot: messages without Message-ID (one without Date too) are stored once after the
// folder's UIDVALIDITY changes.
TEST(HostileBesideDovecot, ANewUidValidityStoresNoMessageTwice) {
  testing::DovecotServer dovecot;
  ::setenv("SSL_CERT_FILE", dovecot.ca_file().c_str(), 1);
  ASSERT_TRUE(dovecot.fill_inbox("alice", 3, [](std::ostream& out, int i) {
    out << "From: cron@example.com\r\nSubject: Informe " << i << "\r\n"
        << (i == 0 ? "" : "Date: Wed, 04 Mar 2026 23:30:00 +0000\r\n") << "\r\nTodo bien\r\n";
  }));
  testing::TempDir data{"quorvel-hostile"};
  HostProcess host({"--data", data.path().string()});
  EXPECT_EQ(host.ask(".now 2026-03-05T08:00:00"), "ok");
  add_account(host, "dove", dovecot.port());
  EXPECT_NE(host.ask("mail_stats").find(R"("messages":3,)"), std::string::npos);
  ASSERT_TRUE(dovecot.doveadm({"mailbox", "update", "-u", "alice", "--uid-validity", "777", "INBOX"}));
  EXPECT_EQ(host.ask(".now 2026-03-06T20:00:00"), "ok");
  const RunLines run = run_of(host.settle("mail_sync_now"));
  EXPECT_EQ(last_error(run.updated, "dove"), "");
  EXPECT_NE(host.ask("mail_stats").find(R"("messages":3,)"), std::string::npos);
  auto db = open_mail_db(data.path());
  ASSERT_TRUE(db);
  auto st = db->prepare("SELECT uid_validity FROM folders WHERE account_id = 'dove'");
  ASSERT_TRUE(st && st->step());
  EXPECT_EQ(st->column_int64(0), 777);  // the folder was read again under the new one
}

// One account that hangs holds no other back: while our server keeps its LIST answer from the first
// account, the second one (on Dovecot) is synchronised to its end and hands over at once: its
// outcome, the meeting found and its notification come before the run ends. An account saved and a
// "Sincronizar" pressed meanwhile are kept for one run, which starts as soon as this one ends.
TEST(HostileBesideDovecot, AnAccountThatHangsHoldsNoOtherBack) {
  testing::ScopedTz tz{"Europe/Madrid"};
  testing::DovecotServer dovecot;
  ::setenv("SSL_CERT_FILE", dovecot.ca_file().c_str(), 1);
  constexpr int kMessages = 40;
  ASSERT_TRUE(dovecot.fill_inbox("alice", kMessages, [](std::ostream& out, int i) {
    out << message("Mensaje " + std::to_string(i));
  }));
  HostileImap hostile(dovecot.dir());
  hostile.set_mailboxes({{"INBOX", 7, {{1, message("Pedido")}}}});
  std::atomic<bool> hang{false}, release{false};
  hostile.on_command([&](Conn& c, const Command& command) {
    if (!hang || command.verb != "LIST") return false;
    while (!release && c.wait(std::chrono::milliseconds(20))) {
    }
    c.hang_up = true;
    return true;
  });
  testing::TempDir data{"quorvel-hostile"};
  HostProcess host({"--data", data.path().string()});
  EXPECT_EQ(host.ask(".now 2026-03-05T08:00:00"), "ok");
  add_account(host, "slow", hostile.port());
  add_account(host, "dove", dovecot.port());  // a run of both, neither hanging, to its end
  ASSERT_TRUE(dovecot.save("alice", "INBOX", invitation("Revisión", 1)));

  hang = true;
  host.send("mail_sync_now");
  std::vector<std::string> seen;
  while (auto line = host.read_line()) {
    seen.push_back(*line);
    if (line->starts_with("notify ")) break;
  }
  const RunLines handed = run_of(seen);
  EXPECT_EQ(last_error(handed.updated, "dove"), "");
  EXPECT_EQ(handed.count("event meetings:update"), 1u);
  EXPECT_NE(seen.back().find("Nueva reunión por correo"), std::string::npos);
  EXPECT_EQ(host.exchange("mail_is_syncing").back(), "ok true");

  // Asked for during the run: kept, and run once after it, with the account saved meanwhile.
  EXPECT_EQ(host.exchange(save_line("late", dovecot.port(), true, true)).back().rfind("ok {\"id\":\"late\"", 0), 0u);
  EXPECT_EQ(host.exchange("mail_sync_now").back().rfind("ok [", 0), 0u);
  hang = false;
  release = true;
  std::vector<std::string> updates;
  while (updates.size() < 4) {
    auto line = host.read_line();
    ASSERT_TRUE(line);
    if (line->starts_with("event mail:updated")) updates.push_back(*line);
  }
  EXPECT_NE(last_error(updates[0], "slow"), "");  // the first run's end
  for (const auto& updated : {updates[1], updates[2], updates[3]}) EXPECT_NE(last_error(updated, "late"), "<none>");
  while (host.exchange("mail_is_syncing").back() != "ok false") std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::string stats = host.exchange("mail_stats").back();
  EXPECT_NE(stats.find(R"("accountId":"late","messages":)" + std::to_string(kMessages + 1) + ","), std::string::npos) << stats;
  EXPECT_EQ(last_error(host.exchange("mail_accounts").back(), "slow"), "");
}

}  // namespace
}  // namespace quorvel::mail
