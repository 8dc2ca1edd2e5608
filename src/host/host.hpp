#pragma once
// The headless host: the real back end on the in-memory desktop, driven by lines on standard input.
//
//   <command> <json-args>     -> ok <json-reply> | err <json-string>      (args left out: {})
//   .<control> <rest>         -> ok | err <json-string>
// Commands that wait on the desktop answer later, as `done <command> ok <json>`, while lines go on
// being read. What the back end does meanwhile is printed as it happens (see the fake desktop).
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "desktop/app.hpp"
#include "platform/fake/fake_platform.hpp"
#include "records/result.hpp"

namespace quorvel::host {

class Host;

// A host control: `.name rest-of-line`; its error text is printed as `err <json-string>`.
using Control = std::function<Result<void>(Host&, std::string_view rest)>;

class Host {
 public:
  Host(platform::fake::FakePlatform& fake, desktop::App& app, std::ostream& out);

  platform::fake::FakePlatform& fake() { return fake_; }
  desktop::App& app() { return app_; }

  // Registers (or replaces) the control `.name`.
  void add_control(const std::string& name, Control control);
  // Commands answered later with `done <command> ...` while the host goes on reading.
  void add_deferred_command(const std::string& name) { deferred_.insert(name); }

  // Prints one line (thread-safe) and flushes it.
  void print(const std::string& line);

  // Reads lines from the file descriptor until `.quit` or the end of input, answering each before
  // reading the next; runs on its own thread while the main thread runs the event loop. Asks the loop
  // to end with 0 at the end.
  void serve(int fd);

 private:
  // Runs on the main thread; calls `answered` once the line is answered.
  void handle_line(const std::string& line, const std::function<void()>& answered);
  bool run_control(std::string_view name, std::string_view rest);

  platform::fake::FakePlatform& fake_;
  desktop::App& app_;
  std::ostream& out_;
  std::mutex out_mutex_;
  std::map<std::string, Control, std::less<>> controls_;
  std::set<std::string, std::less<>> deferred_;
  bool quit_ = false;
};

// The line without the blanks (spaces, tabs, carriage returns) around it.
std::string_view trim_blanks(std::string_view line);
// Splits "word rest" at the first space or tab; both parts without the blanks around them. Every
// line and every control's rest is split this way.
std::pair<std::string_view, std::string_view> split_word(std::string_view line);

// The controls of the shell (`.quit`) and of every subsystem that adds its own here.
void install_host_controls(Host& host);

}  // namespace quorvel::host
