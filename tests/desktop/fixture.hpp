#pragma once
// A shell on the in-memory desktop with the six windows, for the tests of this folder.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "desktop/app.hpp"
#include "desktop/windows.hpp"
#include "platform/fake/fake_platform.hpp"

namespace quorvel::platform {
inline void PrintTo(const Reply& r, std::ostream* os) { *os << (r.ok ? "ok " : "err ") << r.body; }
}  // namespace quorvel::platform

namespace quorvel::desktop::test {

struct Shell {
  platform::fake::FakePlatform fake;
  std::unique_ptr<App> app;

  explicit Shell(bool with_windows = true) {
    fake.set_queue_threads(true);
    if (with_windows) {
      for (const char* label : windows::kAll) fake.add_window(label);
    }
    app = std::make_unique<App>(fake);
  }

  // Makes the dispatcher the desktop's command handler.
  void install_dispatcher() {
    fake.set_command_handler([a = app.get()](platform::CommandCall c) { return a->dispatcher.invoke(*a, std::move(c)); });
  }

  void set_session(bool active) {
    app->reminder.with([&](ReminderState& s) { s.session_active = active; });
  }
  std::vector<std::string> lines() const { return fake.lines(); }

  ReminderState state() {
    return app->reminder.with([](ReminderState& s) { return s; });
  }
};

}  // namespace quorvel::desktop::test
