#pragma once
// Real peers for the mail tests, all on loopback: the private Dovecot of server.sh on a free port,
// an `openssl s_server` on a port it picks itself, and small in-process servers. Each test makes its
// own; nothing is shared between tests or with other developers' runs.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../support/temp_dir.hpp"

extern char** environ;

namespace quorvel::testing {

inline const std::string kServerScript = std::string(QUORVEL_SOURCE_DIR) + "/tests/dovecot/server.sh";

// Runs argv to its end; its exit status (or -1).
inline int run_program(const std::vector<std::string>& args, const std::string& stdin_file = "") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!stdin_file.empty()) posix_spawn_file_actions_addopen(&actions, 0, stdin_file.c_str(), O_RDONLY, 0);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A TCP port that is free on both 127.0.0.1 and ::1 right now.
inline std::uint16_t probe_free_port() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    const int v4 = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a4{};
    a4.sin_family = AF_INET;
    a4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a4;
    if (::bind(v4, reinterpret_cast<sockaddr*>(&a4), sizeof a4) != 0 ||
        ::getsockname(v4, reinterpret_cast<sockaddr*>(&a4), &len) != 0) {
      ::close(v4);
      continue;
    }
    const std::uint16_t port = ntohs(a4.sin_port);
    const int v6 = ::socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 a6{};
    a6.sin6_family = AF_INET6;
    a6.sin6_addr = in6addr_loopback;
    a6.sin6_port = htons(port);
    const bool both = ::bind(v6, reinterpret_cast<sockaddr*>(&a6), sizeof a6) == 0;
    ::close(v6);
    ::close(v4);
    if (both) return port;
  }
  throw std::runtime_error("no free port");
}

// Whether something accepts TCP connections on 127.0.0.1:port.
inline bool accepts(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// The private Dovecot: users alice, bob and carol (see server.sh), imaps on `port()`.
class DovecotServer {
 public:
  DovecotServer() {
    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
      const std::uint16_t port = probe_free_port();
      // A start that loses the port to another process between the probe and the bind fails; then
      // the next free port is taken.
      if (run_program({"bash", kServerScript, "start", dir_.path().string(), std::to_string(port)}) != 0) continue;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!accepts(port) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (accepts(port)) port_ = port;
    }
    if (port_ == 0) throw std::runtime_error("dovecot did not start");
  }
  ~DovecotServer() { run_program({"bash", kServerScript, "stop", dir_.path().string()}); }
  DovecotServer(const DovecotServer&) = delete;
  DovecotServer& operator=(const DovecotServer&) = delete;

  std::uint16_t port() const { return port_; }
  const std::filesystem::path& dir() const { return dir_.path(); }
  std::string ca_file() const { return (dir_.path() / "ca.pem").string(); }

  // Stores one message in the user's folder (created when missing); false when doveadm failed.
  bool save(const std::string& user, const std::string& folder, const std::string& message) {
    const auto file = dir_.path() / ("message-" + std::to_string(saved_++) + ".eml");
    std::ofstream(file, std::ios::binary) << message;
    return run_program({"bash", kServerScript, "save", dir_.path().string(), user, folder}, file.string()) == 0;
  }
  // Puts `count` messages straight into the user's INBOX Maildir and has Dovecot index them, which is
  // far faster than saving them one by one; `write(out, i)` writes message i. False when indexing failed.
  // (The files go to Dovecot's mail user, as they do when the tests run as root.)
  template <typename Write>
  bool fill_inbox(const std::string& user, int count, Write&& write) {
    constexpr uid_t kMailOwner = 65534;  // the mail user of server.sh's userdb
    const std::filesystem::path inbox = dir_.path() / "mail" / user;
    for (const char* sub : {"", "cur", "new", "tmp"}) {
      std::filesystem::create_directories(inbox / sub);
      (void)::chown((inbox / sub).c_str(), kMailOwner, kMailOwner);
    }
    for (int i = 0; i < count; ++i) {
      const auto file = inbox / "cur" / ("1700000000.fill" + std::to_string(i) + ".localhost:2,");
      {
        std::ofstream out(file, std::ios::binary);
        write(out, i);
      }
      (void)::chown(file.c_str(), kMailOwner, kMailOwner);
    }
    return doveadm({"index", "-u", user, "INBOX"});
  }

  // What a doveadm command printed.
  std::string doveadm_output(const std::vector<std::string>& args) {
    std::string command = "bash " + kServerScript + " doveadm " + dir_.path().string();
    for (const auto& a : args) command += " '" + a + "'";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[256];
      while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
      ::pclose(pipe);
    }
    return out;
  }
  bool doveadm(std::vector<std::string> args) {
    args.insert(args.begin(), {"bash", kServerScript, "doveadm", dir_.path().string()});
    return run_program(args) == 0;
  }

 private:
  TempDir dir_{"quorvel-dovecot"};
  std::uint16_t port_ = 0;
  int saved_ = 0;
};

// `openssl s_server` with extra arguments, on a port of `address` it picks itself (read from its
// ACCEPT line).
class OpenSslServer {
 public:
  explicit OpenSslServer(std::vector<std::string> extra, const std::string& address = "127.0.0.1") {
    // Its standard input stays open (at its end it would drop the connection); its output is line
    // buffered so that the ACCEPT line arrives at once.
    int out[2], in[2];
    if (::pipe(out) != 0 || ::pipe(in) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"stdbuf", "-oL", "openssl", "s_server", "-accept", address + ":0"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Its own process group, so that the end of the test ends it.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    const int rc = posix_spawnp(&pid_, "stdbuf", &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(in[0]);
    in_ = in[1];
    if (rc != 0) throw std::runtime_error("cannot start openssl");
    std::string seen;
    char c;
    while (seen.find('\n', seen.find("ACCEPT")) == std::string::npos && ::read(out[0], &c, 1) == 1) seen += c;
    out_ = out[0];
    const auto at = seen.rfind(':');
    if (seen.find("ACCEPT") == std::string::npos || at == std::string::npos) throw std::runtime_error("no ACCEPT line");
    port_ = static_cast<std::uint16_t>(std::stoi(seen.substr(at + 1)));
  }
  ~OpenSslServer() {
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ::close(out_);
    ::close(in_);
  }
  std::uint16_t port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int in_ = -1;
  std::uint16_t port_ = 0;
};

// A TCP socket bound to 127.0.0.1 on a port the system picks; the port.
inline std::uint16_t bind_loopback(int& fd) {
  fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

// A loopback TCP socket bound to port 0 that never listens: connecting to it is refused.
class ClosedPort {
 public:
  ClosedPort() { port_ = bind_loopback(fd_); }
  ~ClosedPort() { ::close(fd_); }
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A plain-text server on a loopback port of its own that writes `greeting` to each connection and
// keeps it open until the test ends.
class PlainServer {
 public:
  explicit PlainServer(std::string greeting) : greeting_(std::move(greeting)) {
    port_ = bind_loopback(fd_);
    ::listen(fd_, 8);
    thread_ = std::thread([this] {
      std::vector<int> clients;
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) continue;
        (void)!::send(c, greeting_.data(), greeting_.size(), MSG_NOSIGNAL);
        clients.push_back(c);
      }
      for (int c : clients) ::close(c);
    });
  }
  ~PlainServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  std::uint16_t port() const { return port_; }

 private:
  std::string greeting_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace quorvel::testing
