#pragma once
// An in-memory desktop for tests and the headless host. It records what the back end asks of the
// desktop as lines of text (window requests, events, notifications, process starts, opened targets)
// and answers queries from what the test scripted: windows, monitors, the pointer, the clock, the
// credential store and the output of child processes.
//
// Lines, one per happening, in the order they happen:
//   event <name> <json>            window <label> <request> <json>
//   notify <json>                  spawn <json-argv>          open <json-string>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace quorvel::platform::fake {

struct FakeWindow {
  bool visible = false;
  bool minimized = false;
  bool always_on_top = false;
  bool focused = false;
  std::optional<Point> position = Point{0, 0};
  std::optional<Size> size = Size{800, 600};
  std::optional<double> scale = 1.0;
  std::optional<Monitor> monitor;  // none: the current monitor is not known
  bool fail_queries = false;       // every query answers none
};

struct CredentialCall {
  std::string op;  // "get", "set" or "delete"
  std::string service;
  std::string user;
  bool operator==(const CredentialCall&) const = default;
};

// What a scripted child process answers; keyed by argv[0].
struct ProcessScript {
  std::optional<std::string> start_error;  // the start fails with this text
  CapturedOutput output;
};

class FakePlatform final : public Platform {
 public:
  FakePlatform();
  ~FakePlatform() override;

  // ---- scripting ----
  // Creates (or replaces) a window; `build` creates the six windows of the context by itself only when
  // `create_windows_on_build` names them.
  void add_window(const std::string& label, FakeWindow window = {});
  void remove_window(const std::string& label);
  std::optional<FakeWindow> window(const std::string& label) const;
  void update_window(const std::string& label, const std::function<void(FakeWindow&)>& change);
  std::vector<std::string> create_windows_on_build;

  void set_monitors(std::optional<std::vector<Monitor>> monitors);
  void set_primary_monitor(std::optional<Monitor> monitor);
  void set_cursor(std::optional<PointF> cursor);
  // Reads of the left button take the queued states one by one; the last one stays.
  void set_left_button(bool pressed);
  void queue_left_button(std::vector<bool> states);

  // The clock: UTC milliseconds; the local time follows from the process's time zone.
  void set_now_ms(std::int64_t ms);
  // Sets the clock from a local wall-clock time in the process's time zone.
  void set_local_now(LocalTime local);
  // When true (the default) every sleep advances the clock by its duration.
  void set_advance_clock_on_sleep(bool advance);
  // Called after each sleep is recorded (outside the fake's lock).
  void set_on_sleep(std::function<void(std::chrono::milliseconds)> hook);
  std::vector<std::chrono::milliseconds> sleeps() const;

  // Threads: by default started for real (detached); when queued they wait for `run_queued_threads`.
  void set_queue_threads(bool queue);
  // Runs the queued thread bodies (and those they queue) on the calling thread; returns how many ran.
  int run_queued_threads();
  std::size_t queued_thread_count() const;

  void set_data_dir(std::optional<std::filesystem::path> dir);
  void set_process_script(const std::string& program, ProcessScript script);
  // When true, a captured run of a program without a script starts the real program (found on the
  // search path); when false (the default) it fails as a missing program does.
  void set_real_captured_runs(bool real);
  void set_notify_error(std::optional<std::string> error);
  // Every credential call fails with this text while it is set.
  void set_credential_error(std::optional<std::string> error);
  void set_tray_error(std::optional<std::string> error);
  void set_build_error(std::optional<std::string> error);

  // ---- observation ----
  std::vector<std::string> lines() const;
  void clear_lines();
  // Called with every new line, outside the fake's lock (the headless host prints them).
  void set_line_observer(std::function<void(const std::string&)> observer);
  // Assembly calls in their order: "notifications", "opener intercept=1", "autostart []",
  // "command_handler", "setup_hook", "window_listener", "build", "run".
  std::vector<std::string> assembly() const;
  std::vector<Notification> notifications() const;
  std::vector<CredentialCall> credential_calls() const;
  std::map<std::pair<std::string, std::string>, std::string> credentials() const;
  std::vector<std::vector<std::string>> spawned() const;
  std::optional<TraySpec> tray() const;
  std::optional<int> exit_code() const;
  const std::shared_ptr<const config::Context>& context() const { return context_; }
  // The processes handed out by `spawn` that were killed or waited for, by argv[0].
  std::vector<std::string> killed() const;

  // ---- driving ----
  // Delivers a command as a page would, on the calling thread; replies arrive at `on_reply`.
  // Returns whether the handler took the call (when not, `on_reply` already got the unknown-command text).
  bool call(const std::string& label, const std::string& name, CommandArgs args,
            std::function<void(Reply)> on_reply);
  // Delivers a close request (or another event); returns whether a listener prevented the close.
  bool window_event(const std::string& label, WindowEventKind kind);
  void tray_menu(const std::string& item_id);
  void tray_icon(const TrayIconEvent& event);
  // Runs the tasks posted to the main thread so far (and those they post), on the calling thread.
  int drain_posted();
  // Waits until a task was posted or the timeout passed (for replies from worker threads).
  bool wait_posted(std::chrono::milliseconds timeout);
  // Runs the setup hook, as the loop does when it starts.
  Result<void> run_setup_hook();

  // ---- Platform ----
  Result<void> register_notifications() override;
  Result<void> register_opener(bool intercept_links) override;
  Result<void> register_autostart(std::vector<std::string> launch_args) override;
  void set_command_handler(CommandHandler handler) override;
  void set_setup_hook(std::function<Result<void>()> hook) override;
  void add_window_event_listener(WindowEventListener listener) override;
  Result<void> build(std::shared_ptr<const config::Context> context) override;
  Result<int> run_event_loop() override;
  void exit(int code) override;
  void post_to_main(std::function<void()> task) override;

  bool has_window(const std::string& label) override;
  void hide(const std::string& label) override;
  void show(const std::string& label) override;
  void unminimize(const std::string& label) override;
  void center(const std::string& label) override;
  void set_focus(const std::string& label) override;
  void set_always_on_top(const std::string& label, bool on_top) override;
  void set_size(const std::string& label, LogicalSize size) override;
  void set_position(const std::string& label, Point position) override;
  void raise_on_top(const std::string& label) override;
  std::optional<bool> is_visible(const std::string& label) override;
  std::optional<bool> is_minimized(const std::string& label) override;
  std::optional<Point> outer_position(const std::string& label) override;
  std::optional<Size> outer_size(const std::string& label) override;
  std::optional<double> scale_factor(const std::string& label) override;
  std::optional<Monitor> current_monitor(const std::string& label) override;

  std::optional<std::vector<Monitor>> monitors() override;
  std::optional<Monitor> primary_monitor() override;
  std::optional<PointF> cursor_position() override;
  bool left_button_pressed() override;

  void emit(const std::string& event, const std::string& payload_json) override;
  Result<void> create_tray(TraySpec spec) override;
  Result<void> notify(const Notification& notification) override;

  Result<std::optional<std::string>> credential_get(const std::string& service,
                                                    const std::string& user) override;
  Result<void> credential_set(const std::string& service, const std::string& user,
                              const std::string& secret) override;
  Result<bool> credential_delete(const std::string& service, const std::string& user) override;

  Result<std::unique_ptr<Process>> spawn(const std::vector<std::string>& argv,
                                         ProcessOptions options) override;
  void spawn_detached(const std::vector<std::string>& argv) override;
  Result<CapturedOutput> run_captured(const std::vector<std::string>& argv, ProcessOptions options,
                                      TimeLimit time_limit) override;
  void open_external(const std::string& target) override;
  Result<void> open_file(const std::filesystem::path& file) override;

  std::optional<std::filesystem::path> app_data_dir() override;

  std::int64_t now_ms() override;
  LocalTime local_now() override;
  void sleep_for(std::chrono::milliseconds duration) override;
  void start_thread(std::function<void()> body) override;

  // Used by the processes it hands out.
  void record_kill(const std::string& program);

 private:
  void add_line(std::string line);
  // Records a window request when the window exists and applies `change` to it.
  void request(const std::string& label, const std::string& name, const std::string& json,
               const std::function<void(FakeWindow&)>& change);
  template <typename T>
  std::optional<T> query(const std::string& label, const std::function<std::optional<T>(const FakeWindow&)>& read);

  mutable std::mutex mutex_;
  std::condition_variable posted_cv_;
  std::map<std::string, FakeWindow> windows_;
  std::optional<std::vector<Monitor>> monitors_;
  std::optional<Monitor> primary_;
  std::optional<PointF> cursor_;
  std::deque<bool> button_queue_;
  bool button_ = false;
  std::int64_t now_ms_ = 0;
  bool advance_on_sleep_ = true;
  std::function<void(std::chrono::milliseconds)> on_sleep_;
  std::vector<std::chrono::milliseconds> sleeps_;
  bool queue_threads_ = false;
  std::deque<std::function<void()>> queued_threads_;
  std::optional<std::filesystem::path> data_dir_;
  std::map<std::string, ProcessScript> process_scripts_;
  bool real_captured_runs_ = false;
  std::optional<std::string> notify_error_;
  std::optional<std::string> credential_error_;
  std::optional<std::string> tray_error_;
  std::optional<std::string> build_error_;

  std::vector<std::string> lines_;
  std::function<void(const std::string&)> line_observer_;
  std::vector<std::string> assembly_;
  std::vector<Notification> notifications_;
  std::vector<CredentialCall> credential_calls_;
  std::map<std::pair<std::string, std::string>, std::string> credentials_;
  std::vector<std::vector<std::string>> spawned_;
  std::vector<std::string> killed_;
  std::optional<TraySpec> tray_;

  CommandHandler command_handler_;
  std::function<Result<void>()> setup_hook_;
  std::vector<WindowEventListener> listeners_;
  std::shared_ptr<const config::Context> context_;
  std::deque<std::function<void()>> posted_;
  std::optional<int> exit_code_;
};

// A text as a JSON string, for the lines.
std::string json_string(const std::string& text);

}  // namespace quorvel::platform::fake
