#pragma once
// What the back end needs of the desktop: windows by label, monitors, the pointer, events to the pages,
// the command channel, the tray, notifications, the credential store, child processes, the opener,
// the data folder, the main loop, clocks and sleeping.
//
// One abstract class, `Platform`, held by reference by the shell and every subsystem. Every member may
// be called from any thread unless its comment says otherwise; an implementation whose toolkit is
// single-threaded carries requests over to its main thread itself (queries wait for the answer).
//
// Implementations: gtk/ (the real desktop) and fake/ (an in-memory desktop for tests).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/result.hpp"

namespace quorvel::config {
struct Context;
}

namespace quorvel::platform {

// ---- geometry (physical screen pixels unless a name says logical) ----

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Point&) const = default;
};

// The pointer position: physical pixels as real numbers.
struct PointF {
  double x = 0;
  double y = 0;
  bool operator==(const PointF&) const = default;
};

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

// A rectangle: right side x + width, bottom side y + height.
struct Rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Rect&) const = default;
};

struct Monitor {
  std::string name;
  Rect bounds;     // the whole monitor
  Rect work_area;  // without panels and other reserved bars
  double scale_factor = 1.0;
  bool operator==(const Monitor&) const = default;
};

// ---- windows ----

enum class WindowEventKind { CloseRequested, Other };

struct WindowEvent {
  std::string label;
  WindowEventKind kind = WindowEventKind::Other;
};

// Handed to every window-event listener; a listener that sets `prevent_close` on a close request keeps
// the window open (the implementation then neither closes nor destroys it).
struct WindowEventControl {
  bool prevent_close = false;
};

using WindowEventListener = std::function<void(const WindowEvent&, WindowEventControl&)>;

// ---- commands ----

// The arguments of one command call: the JSON text of the page's argument object, or a raw byte payload.
struct CommandArgs {
  std::string json = "{}";
  bool bytes_payload = false;  // when true, `json` is unused and `bytes` holds the payload
  std::vector<std::uint8_t> bytes;
};

// One reply: a JSON text on success, an error text on failure.
struct Reply {
  bool ok = true;
  std::string body;
  bool operator==(const Reply&) const = default;
};

// Settles the calling page's promise. Copyable; every copy shares one slot, so the first reply wins and
// later ones are dropped. May be called from any thread; the sink is the implementation's and carries
// the reply to the page.
class Responder {
 public:
  using Sink = std::function<void(Reply)>;

  explicit Responder(Sink sink) : shared_(std::make_shared<Shared>(std::move(sink))) {}

  // Returns false when the call had already been answered.
  bool send(Reply reply) const {
    if (shared_->answered.exchange(true)) return false;
    if (shared_->sink) shared_->sink(std::move(reply));
    return true;
  }
  bool resolve(std::string json) const { return send(Reply{true, std::move(json)}); }
  bool reject(std::string text) const { return send(Reply{false, std::move(text)}); }
  bool answered() const { return shared_->answered.load(); }

 private:
  struct Shared {
    explicit Shared(Sink s) : sink(std::move(s)) {}
    std::atomic<bool> answered{false};
    Sink sink;
  };
  std::shared_ptr<Shared> shared_;
};

struct CommandCall {
  std::string label;  // the calling window
  std::string name;
  CommandArgs args;
  Responder responder;
};

// Called on the main thread once per call from one of our own pages. Returns true when it took the call
// (it has replied, or will reply later through the responder); false for a name it does not know, in which
// case the implementation replies itself with `unknown_command_text(name)`.
using CommandHandler = std::function<bool(CommandCall)>;

inline std::string unknown_command_text(const std::string& name) {
  return "Command " + name + " not found";
}

// ---- tray ----

struct TrayMenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
  bool operator==(const TrayMenuItem&) const = default;
};

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Up, Down };
enum class TrayIconEventKind { Click, DoubleClick, Enter, Move, Leave };

struct TrayIconEvent {
  TrayIconEventKind kind = TrayIconEventKind::Click;
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Up;  // meaningful for Click
};

struct TraySpec {
  std::vector<TrayMenuItem> menu;  // in this order
  bool menu_on_left_click = false;
  std::function<void(const std::string& item_id)> on_menu;  // main thread
  std::function<void(const TrayIconEvent&)> on_icon;       // main thread
};

// ---- notifications ----

struct Notification {
  std::string title;
  std::string body;                  // plain text; the implementation escapes it where markup is read
  std::optional<std::string> sound;  // "Default", "Reminder", "IM", "Mail", "SMS"; none = silent
  bool operator==(const Notification&) const = default;
};

// ---- processes ----

struct ProcessOptions {
  bool hidden = true;           // no console or window of its own
  bool own_process_group = false;  // so that `kill` ends the child and everything it started
};

// How long a captured run may take; none: no limit.
using TimeLimit = std::optional<std::chrono::milliseconds>;

// A started child. Destroying the handle neither kills nor waits: the child lives on.
class Process {
 public:
  virtual ~Process() = default;
  // Ends the child (with its process group when it has one); failures are ignored.
  virtual void kill() = 0;
  // Waits for the end and reaps the child; the exit status, or none when it cannot be had.
  virtual std::optional<int> wait() = 0;
};

struct CapturedOutput {
  std::string out;  // raw bytes of standard output
  std::string err;  // raw bytes of standard error
  int exit_status = 0;
  bool timed_out = false;  // the child was killed at the end of its time limit
  bool operator==(const CapturedOutput&) const = default;
};

// ---- clocks ----

using LocalTime = std::chrono::local_time<std::chrono::milliseconds>;

// ---- the desktop ----

class Platform {
 public:
  virtual ~Platform() = default;

  // -- assembly (main thread, before `run_event_loop`) --
  // The three facilities, registered in this order by the start-up.
  virtual Result<void> register_notifications() = 0;
  // Clicked links that ask for a new window, or are clicked with Ctrl or Shift, open externally.
  virtual Result<void> register_opener(bool intercept_links) = 0;
  // The start-with-login facility: registered, never switched on.
  virtual Result<void> register_autostart(std::vector<std::string> launch_args) = 0;
  virtual void set_command_handler(CommandHandler handler) = 0;
  // Called once on the main thread when the loop is ready, after the windows exist.
  virtual void set_setup_hook(std::function<Result<void>()> hook) = 0;
  virtual void add_window_event_listener(WindowEventListener listener) = 0;
  // What a later start of the program asks of the running one, on the main thread: to come forward.
  // A desktop that does not keep a single running copy never calls it.
  virtual void set_activation_handler(std::function<void()> handler) { (void)handler; }
  // Builds the application and its windows (created hidden) from the generated context, the
  // configuration module's `generated_context()`.
  virtual Result<void> build(std::shared_ptr<const config::Context> context) = 0;
  // Runs the loop on the main thread until `exit`; the exit code, or the error that ended it (the setup
  // hook's error included).
  virtual Result<int> run_event_loop() = 0;
  // Asks the loop to end with this code.
  virtual void exit(int code) = 0;
  // Runs `task` on the main thread, later.
  virtual void post_to_main(std::function<void()> task) = 0;

  // -- windows, by label; requests to a label without a window are skipped, results ignored --
  virtual bool has_window(const std::string& label) = 0;
  virtual void hide(const std::string& label) = 0;
  virtual void show(const std::string& label) = 0;
  virtual void unminimize(const std::string& label) = 0;
  virtual void center(const std::string& label) = 0;
  virtual void set_focus(const std::string& label) = 0;
  virtual void set_always_on_top(const std::string& label, bool on_top) = 0;
  virtual void set_size(const std::string& label, LogicalSize size) = 0;
  virtual void set_position(const std::string& label, Point position) = 0;
  // Puts the window at the top of the always-on-top band without moving, resizing or activating it.
  virtual void raise_on_top(const std::string& label) = 0;
  // Queries: none when the window is missing or the query fails.
  virtual std::optional<bool> is_visible(const std::string& label) = 0;
  virtual std::optional<bool> is_minimized(const std::string& label) = 0;
  virtual std::optional<Point> outer_position(const std::string& label) = 0;
  virtual std::optional<Size> outer_size(const std::string& label) = 0;
  virtual std::optional<double> scale_factor(const std::string& label) = 0;
  virtual std::optional<Monitor> current_monitor(const std::string& label) = 0;

  // -- screen and pointer --
  virtual std::optional<std::vector<Monitor>> monitors() = 0;
  virtual std::optional<Monitor> primary_monitor() = 0;
  virtual std::optional<PointF> cursor_position() = 0;
  virtual bool left_button_pressed() = 0;

  // -- pages --
  // Sends the event to every web view; `payload_json` is a JSON text. Failures are ignored.
  virtual void emit(const std::string& event, const std::string& payload_json) = 0;

  // -- tray (main thread) --
  virtual Result<void> create_tray(TraySpec spec) = 0;

  // -- notifications; failures are reported, callers usually ignore them --
  virtual Result<void> notify(const Notification& notification) = 0;

  // -- credential store, entries by (service, user); errors carry the store's own text --
  // The secret, or none when there is no entry.
  virtual Result<std::optional<std::string>> credential_get(const std::string& service,
                                                            const std::string& user) = 0;
  virtual Result<void> credential_set(const std::string& service, const std::string& user,
                                      const std::string& secret) = 0;
  // true when an entry was deleted, false when there was none.
  virtual Result<bool> credential_delete(const std::string& service, const std::string& user) = 0;

  // -- processes; argv[0] is looked up on the search path, no shell is involved --
  // Starts a child with inherited standard streams and hands back its handle.
  virtual Result<std::unique_ptr<Process>> spawn(const std::vector<std::string>& argv,
                                                 ProcessOptions options) = 0;
  // Starts a child that is not waited for; nothing of it is kept. Failures are ignored.
  virtual void spawn_detached(const std::vector<std::string>& argv) = 0;
  // Runs a child to its end, capturing standard output and error. A child still running at the end of
  // `time_limit` is killed (with its process group when it has one) and the run reports `timed_out`.
  virtual Result<CapturedOutput> run_captured(const std::vector<std::string>& argv, ProcessOptions options,
                                              TimeLimit time_limit) = 0;
  // Opens a URL or a file with the user's default application (the target is one argument).
  virtual void open_external(const std::string& target) = 0;
  // Opens a file with the application the desktop sets for its type, as `open_external` does; fails,
  // saying why in Spanish (a phrase to follow a colon), when no application is set for that type (then nothing is started).
  virtual Result<void> open_file(const std::filesystem::path& file) = 0;

  // -- files --
  // The application data folder (not created here), or none when it cannot be known.
  virtual std::optional<std::filesystem::path> app_data_dir() = 0;

  // -- time and threads --
  // Milliseconds since 1970-01-01 00:00 UTC.
  virtual std::int64_t now_ms() = 0;
  // The local wall-clock time.
  virtual LocalTime local_now() = 0;
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
  // Starts a detached thread running `body`; what it throws is caught and dropped.
  virtual void start_thread(std::function<void()> body) = 0;
};

}  // namespace quorvel::platform
