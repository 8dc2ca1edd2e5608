/*
 * Starts children with posix_spawnp and collects their exit status, on three paths that share
 * start and reap. One hands back a handle, one leaves the reaping to a detached thread, and one
 * captures both output streams through pipes. The capturing path depends on its order: the parent
 * gives up its write ends after the start, drains the pipes until both end or the deadline comes,
 * kills the child in the latter case, and only then reaps it.
 */
#include "platform/processes.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace quorvel::platform {
namespace {

std::optional<int> exit_code(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by a signal reports 128 plus the signal's number, as shells do: SIGKILL, 9,
  // gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return std::nullopt;
}

std::optional<int> reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // An interrupted wait is repeated; any other error, such as ECHILD when the child was already
    // reaped, gives none.
    if (errno != EINTR) return std::nullopt;
  }
  return exit_code(status);
}

// A pipe whose ends close when it goes.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    // Close-on-exec keeps these descriptors out of the children. The copies that start makes with
    // dup2 lose the flag, so a child holds the pipe only as its standard output or error.
    if (pipe2(fds, O_CLOEXEC) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
  ~Pipe() {
    if (read >= 0) close(read);
    if (write >= 0) close(write);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  bool ok() const { return read >= 0; }
  void close_write() {
    if (write >= 0) close(write);
    // Marks the end as closed, so the destructor does not close a number that may by then belong
    // to another file.
    write = -1;
  }
};

struct Streams {
  int out = -1;  // -1: inherited
  int err = -1;
};

Result<pid_t> start(const std::vector<std::string>& argv, ProcessOptions options, Streams streams) {
  if (argv.empty() || argv[0].empty()) return make_error("no program to start");
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (streams.out >= 0) posix_spawn_file_actions_adddup2(&actions, streams.out, STDOUT_FILENO);
  if (streams.err >= 0) posix_spawn_file_actions_adddup2(&actions, streams.err, STDERR_FILENO);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // An exec keeps the signal mask and ignored signals, so both are reset: the child begins with
  // nothing blocked and with default handling of the three signals below.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  if (options.own_process_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 makes the child the leader of a new group whose id is its own pid; that is why a
    // kill can address the group as -pid.
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, flags);

  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number instead of setting errno.
  if (rc != 0) return make_error(argv[0] + ": " + std::strerror(rc));
  return pid;
}

class SpawnedProcess final : public Process {
 public:
  SpawnedProcess(pid_t pid, bool group) : pid_(pid), group_(group) {}
  ~SpawnedProcess() override {
    std::lock_guard lock(mutex_);
    if (reaped_) return;
    // Nobody waits for the child any more: reap it when it ends so it leaves no zombie.
    std::thread([pid = pid_] { reap(pid); }).detach();
  }

  void kill() override {
    std::lock_guard lock(mutex_);
    if (reaped_) return;
    if (group_) ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
  }

  std::optional<int> wait() override {
    {
      std::lock_guard lock(mutex_);
      if (reaped_) return status_;
    }
    // Blocks without the lock, so that another thread can call kill meanwhile. The status is
    // stored for later calls, as a child can be reaped only once.
    std::optional<int> status = reap(pid_);
    std::lock_guard lock(mutex_);
    reaped_ = true;
    status_ = status;
    return status;
  }

 private:
  pid_t pid_;
  bool group_;
  std::mutex mutex_;
  bool reaped_ = false;
  std::optional<int> status_;
};

// Reads both pipes to their end, whichever fills first, or until the deadline; false when the
// deadline came first.
bool drain(Pipe& out, Pipe& err, CapturedOutput& captured,
           std::optional<std::chrono::steady_clock::time_point> deadline) {
  struct pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
  std::string* sinks[2] = {&captured.out, &captured.err};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    int wait_ms = -1;
    if (deadline) {
      // Rounded up: 0.4 ms left becomes a wait of 1 ms, not an expired deadline.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      // The cap keeps a long limit within int; after 60 seconds the loop simply looks at the
      // deadline again.
      wait_ms = static_cast<int>(std::min<std::int64_t>(left.count(), 60'000));
    }
    const int ready = poll(fds, 2, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return true;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up can arrive while data is still in the pipe, so it leads to a read too; only a
      // read of 0 marks the end.
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll ignores negative descriptors, so a finished pipe no longer wakes the loop.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  return true;
}

}  // namespace

Result<std::unique_ptr<Process>> spawn_process(const std::vector<std::string>& argv, ProcessOptions options) {
  auto pid = start(argv, options, {});
  if (!pid) return pid;
  return std::unique_ptr<Process>(std::make_unique<SpawnedProcess>(*pid, options.own_process_group));
}

void spawn_detached_process(const std::vector<std::string>& argv) {
  // In a group of its own, the child is not reached by signals sent to ours, such as Ctrl+C in a
  // terminal.
  auto pid = start(argv, ProcessOptions{true, true}, {});
  if (pid) std::thread([p = *pid] { reap(p); }).detach();
}

Result<CapturedOutput> run_captured_process(const std::vector<std::string>& argv, ProcessOptions options,
                                            TimeLimit time_limit) {
  Pipe out;
  Pipe err;
  if (!out.ok() || !err.ok()) return make_error(std::string("no pipe for the child: ") + std::strerror(errno));
  auto pid = start(argv, options, Streams{out.write, err.write});
  // While the parent holds a write end, the pipe never reports its end and drain would wait on
  // after the child has gone.
  out.close_write();
  err.close_write();
  if (!pid) return pid;
  CapturedOutput captured;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (time_limit) deadline = std::chrono::steady_clock::now() + *time_limit;
  if (!drain(out, err, captured, deadline)) {
    // Whatever the child started in its group goes with it; the pipes close with this function.
    if (options.own_process_group) ::kill(-*pid, SIGKILL);
    ::kill(*pid, SIGKILL);
    captured.timed_out = true;
  }
  auto status = reap(*pid);
  if (!status) return make_error(argv[0] + ": the child's end could not be read");
  captured.exit_status = *status;
  return captured;
}

}  // namespace quorvel::platform
