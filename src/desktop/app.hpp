#pragma once
// The application handle: the desktop, the two managed states, the command dispatcher and the
// registration points through which the subsystems plug their threads and steps into the shell.
#include <functional>
#include <string>

#include "desktop/dispatcher.hpp"
#include "desktop/locked.hpp"
#include "desktop/mail_state.hpp"
#include "desktop/reminder_state.hpp"
#include "mail/imap/tls_stream.hpp"
#include "platform/platform.hpp"

namespace quorvel::desktop {

class App;

// The long-lived background threads the setup hook starts. A slot left empty is skipped; a
// subsystem fills its slot when it installs itself. The loops never return.
struct BackgroundThreads {
  std::function<void(App&)> reminder_loop;
  std::function<void(App&)> widget_watch_loop;
  // Runs on the main thread during setup, without any lock held; its result replaces MailState.
  std::function<MailState(App&)> load_mail_state;
  std::function<void(App&)> mail_autosync_loop;
};

// Steps of the window rules that belong to other subsystems; an empty slot is skipped.
struct ShellSteps {
  // Recomputes the merged meeting list and emits "meetings:update".
  std::function<void(App&)> refresh_meetings;
  // Turns the window into the tab at its nearest screen edge; returns the edge text.
  std::function<std::string(App&, const std::string& label)> nearest_edge;
  // Moves the window to the top right of its work area.
  std::function<void(App&, const std::string& label)> place_top_right;
  // Starts one mail synchronisation run in the background (when a user signs in).
  std::function<void(App&)> start_mail_sync;
};

class App {
 public:
  explicit App(platform::Platform& platform) : platform(platform) {}
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  platform::Platform& platform;
  Locked<ReminderState> reminder;
  Locked<MailState> mail;
  BackgroundThreads threads;
  ShellSteps steps;
  // The headless host drives the loops itself and leaves this off.
  bool start_background_loops = true;
  // The time-outs of every IMAP connection of the mail runs and the account test; the headless
  // host shortens them for tests.
  mail::imap::Timeouts mail_timeouts;
  // Last, so that it goes first: its destructor waits for the running tasks, which use every member
  // above.
  Dispatcher dispatcher;

  Locked<ReminderState>& reminder_state() { return reminder; }
  Locked<MailState>& mail_state() { return mail; }
};

// Reads `session_active` under the lock.
inline bool is_session_active(App& app) {
  return app.reminder.with([](ReminderState& s) { return s.session_active; });
}

// Starts a detached thread; what `body` throws is caught.
void start_thread(App& app, std::function<void(App&)> body);

}  // namespace quorvel::desktop
