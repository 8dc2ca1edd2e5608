// Prints, against a private Dovecot on loopback and in one run, the first synchronisation of a large
// INBOX (10,000 messages, about 300 MB, by default) through our folder synchronisation, beside mbsync
// pulling the same folder into a Maildir over the same TLS port (fsync on, as it is by default), as
// messages per second and their ratio; then a synchronisation with no change through each; and the
// peak RSS of our first synchronisation.
// Goals: three times mbsync's messages per second, a run with no change within 30 ms at 10,000
// messages and within 60 ms at 50,000 and 200,000 (the same at any size), a peak RSS under 100 MB.
//   mail_sync_bench [messages]
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "../../tests/dovecot/peers.hpp"
#include "mail/imap/session.hpp"
#include "mail/store/mail_db.hpp"
#include "mail/sync/folder_sync.hpp"

using namespace quorvel;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kMailOwner = 65534;  // the mail user of the fixture's Dovecot

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The size of message `i`: mostly text mails of 8 to 24 KB, one in a hundred with an attachment of
// about 1 MB, and in the middle one just below the size above which only headers are fetched (59
// MiB), the largest a synchronisation ever reads whole.
std::size_t message_size(int i, int count, std::mt19937& rng) {
  if (i == count / 2) return static_cast<std::size_t>(mail::kHeadersOnlyAbove - (1u << 20));
  if (i % 100 == 37) return 1u << 20;
  return 8'000 + rng() % 16'000;
}

// Writes one message of about `size` bytes to `path`, in pieces (a large one is never held whole).
void write_message(const fs::path& path, int i, std::size_t size, std::mt19937& rng) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::ofstream out(path, std::ios::binary);
  out << "From: Remitente " << i % 300 << " <r" << i % 300 << "@example.com>\r\n"
      << "To: alice@example.com\r\nSubject: Informe " << i << " del proyecto\r\n"
      << "Date: Wed, 04 Mar 2026 10:" << 10 + i % 50 << ":00 +0100\r\nMessage-ID: <bench-" << i << "@example.com>\r\n"
      << "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
      << "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
  const std::size_t text = std::min<std::size_t>(size, 24'000);
  std::string line;
  for (std::size_t written = 0; written < text; written += line.size()) {
    line = "Línea " + std::to_string(written) + " del informe con el presupuesto y la revisión\r\n";
    out << line;
  }
  if (size > text) {
    out << "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    std::string row(76, 'A');
    row += "\r\n";
    for (std::size_t written = text; written < size; written += row.size()) {
      for (std::size_t k = 0; k < 76; ++k) row[k] = kAlphabet[rng() % 64];
      out << row;
    }
  }
  out << "--b--\r\n";
}

// Puts `count` messages straight into alice's INBOX Maildir and lets Dovecot index them.
void seed(testing::DovecotServer& server, int count) {
  const fs::path inbox = server.dir() / "mail" / "alice";
  for (const char* sub : {"", "cur", "new", "tmp"}) {
    fs::create_directories(inbox / sub);
    (void)::chown((inbox / sub).c_str(), kMailOwner, kMailOwner);
  }
  std::mt19937 rng(11);
  for (int i = 0; i < count; ++i) {
    const fs::path file = inbox / "cur" / ("1700000000.bench" + std::to_string(i) + ".localhost:2,");
    write_message(file, i, message_size(i, count, rng), rng);
    (void)::chown(file.c_str(), kMailOwner, kMailOwner);
  }
  server.doveadm({"index", "-u", "alice", "INBOX"});
}

// The peak resident size of this process since the last reset, in MB, and the reset.
double peak_rss_mb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  double kb = 0;
  while (status >> key) {
    if (key == "VmHWM:") {
      status >> kb;
      break;
    }
  }
  return kb / 1024;
}
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Ours {
  double seconds = 0;
  double folder_seconds = 0;  // of them, the folder's own pass (without connecting and logging in and out)
  std::int64_t stored = 0;
  bool ok = false;
};

// One pass over INBOX as a run makes it: connect, log in, synchronise the folder, log out.
Ours our_pass(const MailAccount& account, sqlite::Connection& db, const fs::path& data) {
  const auto start = Clock::now();
  mail::SyncContext context;
  context.account = account;
  context.db = &db;
  context.data = data;
  context.local_now = [] { return std::string("2026-03-05T08:00"); };
  auto session = mail::imap_connect(account, "alice-secret");
  if (!session) return {};
  const auto folder_start = Clock::now();
  const bool ok = static_cast<bool>(mail::sync_folder(context, *session, "INBOX"));
  const double folder_seconds = seconds_since(folder_start);
  (void)(*session)->logout();
  Ours out{seconds_since(start), folder_seconds, 0, ok};
  if (auto count = db.prepare("SELECT COUNT(*) FROM messages"); count && count->step()) out.stored = count->column_int64(0);
  return out;
}

// mbsync pulling INBOX into a Maildir under `dir`: the seconds of one run, negative when it failed.
double mbsync_pass(const testing::DovecotServer& server, const fs::path& dir) {
  const fs::path config = dir / "mbsyncrc";
  fs::create_directories(dir / "maildir");
  std::ofstream(config) << "IMAPAccount bench\nHost localhost\nPort " << server.port()
                        << "\nUser alice\nPass alice-secret\nSSLType IMAPS\nCertificateFile " << server.ca_file()
                        << "\n\nIMAPStore remote\nAccount bench\n\nMaildirStore local\nPath " << (dir / "maildir").string()
                        << "/\nInbox " << (dir / "maildir" / "INBOX").string()
                        << "\n\nChannel bench\nFar :remote:\nNear :local:\nPatterns INBOX\nSync Pull\nCreate Near\n"
                           "SyncState *\n";
  const auto start = Clock::now();
  const int rc = testing::run_program({"mbsync", "-q", "-c", config.string(), "bench"});
  return rc == 0 ? seconds_since(start) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 10'000;
  testing::DovecotServer server;
  ::setenv("SSL_CERT_FILE", server.ca_file().c_str(), 1);
  seed(server, count);
  std::uintmax_t bytes = 0;
  for (const auto& entry : fs::directory_iterator(server.dir() / "mail" / "alice" / "cur")) bytes += entry.file_size();

  MailAccount account;
  account.id = "bench";
  account.email = "alice@example.com";
  account.host = "localhost";
  account.port = server.port();
  account.username = "alice";
  testing::TempDir data("quorvel-sync-bench");
  auto db = mail::open_mail_db(data.path());
  if (!db) return std::fprintf(stderr, "%s\n", db.error().c_str()), 1;

  reset_peak_rss();
  const Ours first = our_pass(account, *db, data.path());
  const double peak = peak_rss_mb();
  const Ours again = our_pass(account, *db, data.path());
  if (!first.ok || !again.ok || first.stored != count) {
    return std::fprintf(stderr, "our synchronisation failed (%lld of %d stored)\n", static_cast<long long>(first.stored),
                        count), 1;
  }

  testing::TempDir peer("quorvel-mbsync-bench");
  const double theirs = mbsync_pass(server, peer.path());
  const double theirs_again = mbsync_pass(server, peer.path());
  if (theirs < 0 || theirs_again < 0) return std::fprintf(stderr, "mbsync failed\n"), 1;

  const double ours_rate = count / first.seconds, theirs_rate = count / theirs;
  std::printf("first synchronisation of %d messages (%.0f MB) over TLS on loopback\n", count,
              static_cast<double>(bytes) / 1e6);
  std::printf("  ours    %7.2f s  %7.0f messages/s  (parsed, indexed, archived)\n", first.seconds, ours_rate);
  std::printf("  mbsync  %7.2f s  %7.0f messages/s  (Maildir, fsync on)\n", theirs, theirs_rate);
  std::printf("  ratio   %7.2fx mbsync's messages per second (goal 3x)\n", ours_rate / theirs_rate);
  std::printf("synchronisation with no change\n");
  std::printf("  ours    %7.1f ms (goal %d ms at %d messages)\n", again.seconds * 1000, count <= 10'000 ? 30 : 60,
              count);
  std::printf("          %7.1f ms of it the folder's pass, the rest connecting over TLS and logging in and out\n",
              again.folder_seconds * 1000);
  std::printf("  mbsync  %7.1f ms\n", theirs_again * 1000);
  std::printf("  ratio   %7.2fx mbsync's time\n", again.seconds / theirs_again);
  std::printf("peak RSS of our first synchronisation: %.1f MB (goal under 100 MB)\n", peak);
  return 0;
}
