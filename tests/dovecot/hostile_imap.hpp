#pragma once
// A hostile IMAP server of the tests' own, in the test's process, over implicit TLS on a loopback port
// the system picks. By default it serves the mailboxes the test gives it as a plain server would
// (LOGIN, LIST, EXAMINE, UID SEARCH, UID FETCH of sizes, headers and whole messages, LOGOUT); a test
// makes it misbehave by answering the greeting or any command itself. Its certificate is the one
// server.sh makes for localhost, under the test CA (TestCertificates), so the client's checks stay on.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "peers.hpp"

namespace quorvel::testing {

// The test CA and the localhost certificate of server.sh, in a folder of their own.
class TestCertificates {
 public:
  TestCertificates() {
    if (run_program({"bash", kServerScript, "certs", dir_.path().string()}) != 0) throw std::runtime_error("certs");
  }
  std::filesystem::path dir() const { return dir_.path(); }
  std::string ca_file() const { return (dir_.path() / "ca.pem").string(); }

 private:
  TempDir dir_{"quorvel-certs"};
};

class HostileImap {
 public:
  struct Mailbox {
    std::string name;
    std::uint32_t uid_validity = 1;
    std::map<std::uint32_t, std::string> messages;  // by UID
  };
  // One command as the client sent it: the tag, the verb upper-cased ("UID FETCH" for the UID
  // forms), and the arguments (quoted strings and literals unquoted, a parenthesised list whole).
  struct Command {
    std::string tag;
    std::string verb;
    std::vector<std::string> args;
  };

  class Connection {
   public:
    Connection(SSL* ssl, const std::atomic<bool>& stop) : ssl_(ssl), stop_(stop) {}
    // False once the client is gone (or the server stops).
    bool send(std::string_view bytes) {
      while (!bytes.empty()) {
        if (stop_) return false;
        const int n = SSL_write(ssl_, bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 16)));
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
      }
      return true;
    }
    // The bytes at `rate` bytes a second (in fiftieths of a second's share), or at once for 0.
    bool send_at(std::string_view bytes, std::uint64_t rate) {
      if (rate == 0) return send(bytes);
      const std::size_t step = static_cast<std::size_t>(std::max<std::uint64_t>(rate / 50, 1));
      auto due = std::chrono::steady_clock::now();
      for (std::size_t at = 0; at < bytes.size(); at += step) {
        due += std::chrono::milliseconds(20);
        std::this_thread::sleep_until(due);
        if (!send(bytes.substr(at, step))) return false;
      }
      return true;
    }
    // `count` bytes `c`, without holding them.
    bool send_filler(std::uint64_t count, char c = 'a') {
      const std::string chunk(1 << 16, c);
      while (count > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, chunk.size()));
        if (!send(std::string_view(chunk).substr(0, n))) return false;
        count -= n;
      }
      return true;
    }
    // Waits `time` or until the server stops; false when it stopped.
    bool wait(std::chrono::milliseconds time) {
      const auto end = std::chrono::steady_clock::now() + time;
      while (std::chrono::steady_clock::now() < end) {
        if (stop_) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      return !stop_;
    }
    // One line without its CRLF; none once the client is gone.
    std::optional<std::string> read_line() {
      for (;;) {
        if (const auto nl = in_.find("\r\n"); nl != std::string::npos) {
          std::string line = in_.substr(0, nl);
          in_.erase(0, nl + 2);
          return line;
        }
        if (!fill()) return std::nullopt;
      }
    }
    std::optional<std::string> read_bytes(std::size_t n) {
      while (in_.size() < n) {
        if (!fill()) return std::nullopt;
      }
      std::string out = in_.substr(0, n);
      in_.erase(0, n);
      return out;
    }
    // What this connection has selected with EXAMINE.
    std::optional<std::string> selected;
    // Set by a hook: the server closes the connection after it.
    bool hang_up = false;

   private:
    bool fill() {
      char buffer[16384];
      for (;;) {
        if (stop_) return false;
        const int n = SSL_read(ssl_, buffer, sizeof buffer);
        if (n > 0) {
          in_.append(buffer, static_cast<std::size_t>(n));
          return true;
        }
        const int e = SSL_get_error(ssl_, n);
        if (e != SSL_ERROR_WANT_READ) return false;  // the socket's receive time-out lets it look at stop_
        ERR_clear_error();
      }
    }
    SSL* ssl_;
    const std::atomic<bool>& stop_;
    std::string in_;
  };

  // Answers `command` itself and returns true, or returns false for the server's own answer.
  using Hook = std::function<bool(Connection&, const Command&)>;

  // `certificates`: a folder with server.sh's localhost.pem and localhost.key (TestCertificates, or
  // a DovecotServer's folder, whose CA the test trusts already).
  explicit HostileImap(const std::filesystem::path& certificates) {
    ::signal(SIGPIPE, SIG_IGN);
    ctx_ = SSL_CTX_new(TLS_server_method());
    const auto& dir = certificates;
    if (ctx_ == nullptr || SSL_CTX_use_certificate_chain_file(ctx_, (dir / "localhost.pem").c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx_, (dir / "localhost.key").c_str(), SSL_FILETYPE_PEM) != 1) {
      throw std::runtime_error("TLS server context");
    }
    port_ = bind_loopback(listener_);
    ::listen(listener_, 16);
    thread_ = std::thread([this] { serve(); });
  }
  ~HostileImap() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
    SSL_CTX_free(ctx_);
  }
  HostileImap(const HostileImap&) = delete;
  HostileImap& operator=(const HostileImap&) = delete;

  std::uint16_t port() const { return port_; }

  void set_mailboxes(std::vector<Mailbox> mailboxes) {
    std::lock_guard lock(mutex_);
    mailboxes_ = std::move(mailboxes);
  }
  void set_uid_validity(const std::string& name, std::uint32_t uid_validity) {
    std::lock_guard lock(mutex_);
    for (auto& m : mailboxes_) {
      if (m.name == name) m.uid_validity = uid_validity;
    }
  }
  void remove_message(const std::string& name, std::uint32_t uid) {
    std::lock_guard lock(mutex_);
    for (auto& m : mailboxes_) {
      if (m.name == name) m.messages.erase(uid);
    }
  }
  // The rate, in bytes a second, at which the server's own FETCH answers go out; 0 (at once) unless set.
  void set_fetch_rate(std::uint64_t bytes_per_second) { fetch_rate_ = bytes_per_second; }
  // Set before the client connects.
  // Each holds for the connections and commands that come after it.
  void on_greeting(std::function<void(Connection&)> greeting) {
    std::lock_guard lock(hooks_mutex_);
    greeting_ = std::move(greeting);
  }
  void on_command(Hook hook) {
    std::lock_guard lock(hooks_mutex_);
    hook_ = std::move(hook);
  }

  // The number of connections accepted so far.
  int connections() const { return connections_; }

  // The header of a message: up to and including its first empty line.
  static std::string header_of(const std::string& message) {
    const auto end = message.find("\r\n\r\n");
    return end == std::string::npos ? message : message.substr(0, end + 4);
  }
  static std::string literal(std::string_view bytes) { return "{" + std::to_string(bytes.size()) + "}\r\n" + std::string(bytes); }

 private:
  void serve() {
    std::vector<std::thread> sessions;
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      ++connections_;
      sessions.emplace_back([this, fd] { session(fd); });
    }
    for (auto& t : sessions) t.join();
  }

  void session(int fd) {
    timeval tv{0, 100'000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, fd);
    bool up = false;
    while (!stop_) {
      const int done = SSL_accept(ssl);
      if (done == 1) {
        up = true;
        break;
      }
      if (SSL_get_error(ssl, done) != SSL_ERROR_WANT_READ) break;
    }
    if (up) {
      Connection c(ssl, stop_);
      if (const auto greeting = hooks().first) {
        greeting(c);
      } else if (c.send("* OK hostile ready\r\n")) {
        while (auto command = read_command(c)) {
          if (const auto hook = hooks().second; hook && hook(c, *command)) {
            if (c.hang_up) break;
            continue;
          }
          if (!answer(c, *command)) break;
        }
      }
    }
    SSL_free(ssl);
    ::close(fd);
  }

  std::pair<std::function<void(Connection&)>, Hook> hooks() {
    std::lock_guard lock(hooks_mutex_);
    return {greeting_, hook_};
  }

  // Reads one command, with its literal arguments after a go-ahead each.
  std::optional<Command> read_command(Connection& c) {
    std::string text;
    std::vector<std::string> literals;
    for (;;) {
      auto line = c.read_line();
      if (!line) return std::nullopt;
      const auto open = line->rfind('{');
      if (!line->empty() && line->back() == '}' && open != std::string::npos) {
        const std::size_t n = std::stoul(line->substr(open + 1));
        if (!c.send("+ go ahead\r\n")) return std::nullopt;
        auto bytes = c.read_bytes(n);
        if (!bytes) return std::nullopt;
        text += line->substr(0, open) + '\x01' + std::to_string(literals.size()) + '\x01';
        literals.push_back(std::move(*bytes));
        continue;
      }
      text += *line;
      break;
    }
    Command command;
    std::vector<std::string> words;
    for (std::size_t at = 0; at < text.size();) {
      if (text[at] == ' ') {
        ++at;
      } else if (text[at] == '"') {
        std::string word;
        for (++at; at < text.size() && text[at] != '"'; ++at) {
          if (text[at] == '\\' && at + 1 < text.size()) ++at;
          word += text[at];
        }
        ++at;
        words.push_back(std::move(word));
      } else if (text[at] == '\x01') {
        const auto end = text.find('\x01', at + 1);
        words.push_back(literals[std::stoul(text.substr(at + 1, end - at - 1))]);
        at = end + 1;
      } else if (text[at] == '(') {
        const auto end = text.find(')', at);
        words.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at + 1));
        at = end == std::string::npos ? text.size() : end + 1;
      } else {
        const auto end = text.find(' ', at);
        words.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end;
      }
    }
    if (words.size() < 2) return command;
    command.tag = words[0];
    std::size_t first = 2;
    command.verb = words[1];
    std::transform(command.verb.begin(), command.verb.end(), command.verb.begin(), ::toupper);
    if (command.verb == "UID" && words.size() > 2) {
      std::string second = words[2];
      std::transform(second.begin(), second.end(), second.begin(), ::toupper);
      command.verb += " " + second;
      first = 3;
    }
    command.args.assign(words.begin() + static_cast<std::ptrdiff_t>(std::min(first, words.size())), words.end());
    return command;
  }

  // The plain server's answer; false once the connection is to end.
  bool answer(Connection& c, const Command& command) {
    const std::string& tag = command.tag;
    std::lock_guard lock(mutex_);
    if (command.verb == "LOGIN") return c.send(tag + " OK LOGIN done\r\n");
    if (command.verb == "LOGOUT") return c.send("* BYE see you\r\n" + tag + " OK LOGOUT done\r\n") && false;
    if (command.verb == "LIST") {
      std::string out;
      for (const auto& m : mailboxes_) out += "* LIST () \"/\" " + literal(m.name) + "\r\n";
      return c.send(out + tag + " OK LIST done\r\n");
    }
    if (command.verb == "EXAMINE" && !command.args.empty()) {
      const Mailbox* m = find(command.args[0]);
      if (m == nullptr) return c.send(tag + " NO no such mailbox\r\n");
      c.selected = m->name;
      return c.send("* " + std::to_string(m->messages.size()) + " EXISTS\r\n* OK [UIDVALIDITY " +
                    std::to_string(m->uid_validity) + "] ok\r\n" + tag + " OK [READ-ONLY] EXAMINE done\r\n");
    }
    const Mailbox* m = c.selected ? find(*c.selected) : nullptr;
    if (command.verb == "UID SEARCH" && m != nullptr && command.args.size() == 2) {
      const std::uint32_t from = static_cast<std::uint32_t>(std::stoul(command.args[1]));
      std::string out = "* SEARCH";
      for (const auto& [uid, bytes] : m->messages) {
        if (uid >= from || uid == m->messages.rbegin()->first) out += " " + std::to_string(uid);
      }
      return c.send(out + "\r\n" + tag + " OK SEARCH done\r\n");
    }
    if (command.verb == "UID FETCH" && m != nullptr && command.args.size() == 2) {
      const std::string& items = command.args[1];
      std::string out;
      for (std::size_t at = 0; at <= command.args[0].size();) {
        const auto comma = std::min(command.args[0].find(',', at), command.args[0].size());
        const std::uint32_t uid = static_cast<std::uint32_t>(std::stoul(command.args[0].substr(at, comma - at)));
        at = comma + 1;
        const auto it = m->messages.find(uid);
        if (it == m->messages.end()) continue;
        const auto seq = std::to_string(std::distance(m->messages.begin(), it) + 1);
        out += "* " + seq + " FETCH (UID " + std::to_string(uid);
        if (items.find("RFC822.SIZE") != std::string::npos) out += " RFC822.SIZE " + std::to_string(it->second.size());
        if (items.find("BODY.PEEK[HEADER]") != std::string::npos) out += " BODY[HEADER] " + literal(header_of(it->second));
        if (items.find("BODY.PEEK[]") != std::string::npos) out += " BODY[] " + literal(it->second);
        out += ")\r\n";
      }
      return c.send_at(out + tag + " OK FETCH done\r\n", fetch_rate_);
    }
    return c.send(tag + " BAD not here\r\n");
  }

  const Mailbox* find(const std::string& name) const {
    for (const auto& m : mailboxes_) {
      if (m.name == name) return &m;
    }
    return nullptr;
  }

  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<std::uint64_t> fetch_rate_{0};
  std::mutex mutex_;
  std::vector<Mailbox> mailboxes_;
  std::mutex hooks_mutex_;
  std::function<void(Connection&)> greeting_;
  Hook hook_;
  std::thread thread_;
};

}  // namespace quorvel::testing
