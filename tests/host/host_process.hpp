#pragma once
// Runs the built quorvel-host as a child with pipes on its standard input and output.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace quorvel::host::test {

class HostProcess {
 public:
  // `env`: the child's whole environment as NAME=value texts; empty: this process's own.
  explicit HostProcess(std::vector<std::string> args, std::vector<std::string> env = {}) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    args.insert(args.begin(), QUORVEL_HOST);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, QUORVEL_HOST, &actions, nullptr, argv.data(), env.empty() ? environ : envp.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~HostProcess() {
    if (to_ >= 0) ::close(to_);
    if (from_ >= 0) ::close(from_);
    if (pid_ > 0 && !exit_status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  void send(const std::string& line) {
    const std::string text = line + "\n";
    (void)!::write(to_, text.data(), text.size());
  }
  void close_input() {
    ::close(to_);
    to_ = -1;
  }

  // How long the host may stay silent before read_line gives up. Generous: a host reading a 100 MB
  // reply on a machine busy with other suites was seen silent for over 10 s, and a bound that is
  // only reached when something is wrong costs a sound run nothing.
  static constexpr int kQuietMs = 60'000;

  // The next line of output, or none at the end of output or after kQuietMs without one.
  std::optional<std::string> read_line() {
    for (;;) {
      if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      pollfd p{from_, POLLIN, 0};
      if (::poll(&p, 1, kQuietMs) <= 0) return std::nullopt;
      char chunk[4096];
      const ssize_t n = ::read(from_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Sends a line and returns the next line of output.
  std::string ask(const std::string& line) {
    send(line);
    return read_line().value_or("<no answer>");
  }

  // Sends a line and collects the output up to its answer ("ok …" or "err …"), the answer last.
  std::vector<std::string> exchange(const std::string& line) {
    send(line);
    std::vector<std::string> out;
    while (auto next = read_line()) {
      out.push_back(*next);
      if (next->starts_with("ok") || next->starts_with("err")) break;
    }
    return out;
  }

  // For a line whose answer comes at once while it starts a mail run in the background: the lines up
  // to both the answer and the run's end, in whatever order they come. Each account's pass hands over
  // with its "mail:updated" and the meeting list sent after it; the run has ended once the host says
  // no run is going after one of those (the answer to that question is among the lines).
  std::vector<std::string> settle(const std::string& line) {
    send(line);
    std::vector<std::string> out;
    bool answered = false, updated = false, ended = false;
    while (!(answered && ended)) {
      auto next = read_line();
      if (!next) break;
      out.push_back(*next);
      answered = answered || next->starts_with("ok") || next->starts_with("err");
      if (updated && next->starts_with("event meetings:update")) {
        updated = false;
        send("mail_is_syncing");
        for (auto more = read_line(); more; more = read_line()) {
          out.push_back(*more);
          if (more->starts_with("event mail:updated")) updated = true;
          if (*more == "ok true" || *more == "ok false") {
            ended = *more == "ok false";
            break;
          }
          answered = answered || more->starts_with("ok") || more->starts_with("err");
        }
      }
      updated = updated || next->starts_with("event mail:updated");
    }
    return out;
  }

  // The exit code once the process has ended.
  std::optional<int> wait_exit() {
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return std::nullopt;
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exit_status_;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string buffer_;
  std::optional<int> exit_status_;
};

}  // namespace quorvel::host::test
