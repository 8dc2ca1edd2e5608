// Prints, against a private Dovecot on loopback and in one run, how long our IMAP client takes to
// connect over TLS, log in, LIST and EXAMINE ten folders, beside the same steps through Python's
// imaplib, as a ratio. Goal: faster than imaplib, and under 100 ms.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "../../tests/dovecot/peers.hpp"
#include "mail/imap/session.hpp"

using namespace quorvel;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 30;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs the command and returns what it printed.
std::string output_of(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  return out;
}

}  // namespace

int main() {
  testing::DovecotServer server;
  ::setenv("SSL_CERT_FILE", server.ca_file().c_str(), 1);
  std::vector<std::string> folders = {"INBOX"};
  for (int i = 1; i < 10; ++i) folders.push_back("Carpeta " + std::to_string(i));
  for (const auto& f : folders) server.save("alice", f, "Subject: uno\r\n\r\ncuerpo\r\n");

  MailAccount account;
  account.host = "localhost";
  account.port = server.port();
  account.username = "alice";
  std::vector<double> ours;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = Clock::now();
    auto session = mail::imap_connect(account, "alice-secret");
    if (!session || !(*session)->list()) return std::fprintf(stderr, "connect or LIST failed\n"), 1;
    for (const auto& f : folders) {
      if (!(*session)->examine(f)) return std::fprintf(stderr, "EXAMINE failed\n"), 1;
    }
    (void)(*session)->logout();
    ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }

  std::string command = "python3 " + std::string(QUORVEL_SOURCE_DIR) + "/bench/mail/imaplib_steps.py " +
                        std::to_string(server.port()) + " " + server.ca_file() + " " + std::to_string(kRounds);
  for (const auto& f : folders) command += " '" + f + "'";
  const double theirs = std::atof(output_of(command).c_str());
  const double mine = median(ours);
  std::printf("connect + login + LIST + EXAMINE x10, median of %d rounds\n", kRounds);
  std::printf("  quorvel  %8.2f ms\n", mine * 1000);
  std::printf("  imaplib  %8.2f ms\n", theirs * 1000);
  std::printf("  ratio    %8.2fx faster than imaplib (goal > 1x, and under 100 ms: %s)\n", theirs / mine,
              mine < 0.1 ? "met" : "not met");
  return 0;
}
