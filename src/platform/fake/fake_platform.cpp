/*
 * Plays the platform in memory: setters script what the application will meet, the Platform
 * methods answer from that script and record what was asked of them, and getters return copies of
 * the record. One mutex guards the state shared between threads. Handlers, hooks, observers and
 * tasks are taken out under it and called after its release, so that they can call the platform
 * again. Commands, window events and tray events enter through the driving methods, while posted
 * tasks run on whichever thread calls drain_posted or run_event_loop.
 */
#include "platform/fake/fake_platform.hpp"

#include <cmath>
#include <ctime>
#include <thread>

#include "platform/processes.hpp"
#include "platform/system.hpp"
#include "records/json.hpp"

namespace quorvel::platform::fake {

// The result brings its own quotes, so callers splice it straight into a JSON object.
std::string json_string(const std::string& text) {
  std::string out;
  json::write_string(out, text);
  return out;
}

namespace {

// A whole number (a window's size) is written as an integer, any other as the records write it.
std::string json_number(double value) {
  std::string out;
  // Below 9e15, just under 2^53, a whole double is exact and fits the integer, so the cast loses
  // nothing: 800.0 goes through as 800, while 800.5 takes the other branch. Infinity equals its
  // own trunc but fails the range test, and NaN fails the equality.
  if (value == std::trunc(value) && std::fabs(value) < 9e15) {
    json::write(out, json::Value(static_cast<std::int64_t>(value)));
  } else {
    json::write(out, json::Value(value));
  }
  return out;
}

std::string json_argv(const std::vector<std::string>& argv) {
  return json::to_string(json::Value(json::Array(argv.begin(), argv.end())));
}

// A process that is over as soon as it starts: wait returns 0 at once, killed or not, and kill
// only leaves the program's name with the owner. It holds the platform by reference, so the
// platform must outlive it.
class FakeProcess final : public Process {
 public:
  FakeProcess(FakePlatform& owner, std::string program) : owner_(owner), program_(std::move(program)) {}
  void kill() override { owner_.record_kill(program_); }
  std::optional<int> wait() override { return 0; }

 private:
  FakePlatform& owner_;
  std::string program_;
};

}  // namespace

FakePlatform::FakePlatform() = default;
FakePlatform::~FakePlatform() = default;

// ---- scripting ----

void FakePlatform::add_window(const std::string& label, FakeWindow window) {
  std::lock_guard lock(mutex_);
  // A label already present gets the whole new window, nothing of the old one is merged in.
  windows_[label] = std::move(window);
}

void FakePlatform::remove_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  windows_.erase(label);
}

std::optional<FakeWindow> FakePlatform::window(const std::string& label) const {
  std::lock_guard lock(mutex_);
  const auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

// The change runs with the lock held, so it must touch only the window it is given: a call to the
// platform from inside it would lock the mutex a second time. An unknown label is passed over
// silently.
void FakePlatform::update_window(const std::string& label, const std::function<void(FakeWindow&)>& change) {
  std::lock_guard lock(mutex_);
  const auto it = windows_.find(label);
  if (it != windows_.end()) change(it->second);
}

void FakePlatform::set_monitors(std::optional<std::vector<Monitor>> monitors) {
  std::lock_guard lock(mutex_);
  monitors_ = std::move(monitors);
}

void FakePlatform::set_primary_monitor(std::optional<Monitor> monitor) {
  std::lock_guard lock(mutex_);
  primary_ = std::move(monitor);
}

void FakePlatform::set_cursor(std::optional<PointF> cursor) {
  std::lock_guard lock(mutex_);
  cursor_ = cursor;
}

void FakePlatform::set_left_button(bool pressed) {
  std::lock_guard lock(mutex_);
  // States still queued would override the new value at the next polls, so they go first.
  button_queue_.clear();
  button_ = pressed;
}

void FakePlatform::queue_left_button(std::vector<bool> states) {
  std::lock_guard lock(mutex_);
  // Appended to what is still queued; left_button_pressed uses up one state per call.
  for (const bool s : states) button_queue_.push_back(s);
}

void FakePlatform::set_now_ms(std::int64_t ms) {
  std::lock_guard lock(mutex_);
  now_ms_ = ms;
}

// The reverse of local_now: reads the wall-clock time in the process's time zone and stores it as
// milliseconds since the epoch.
void FakePlatform::set_local_now(LocalTime local) {
  using namespace std::chrono;
  const auto day = floor<days>(local);
  const year_month_day ymd{day};
  const hh_mm_ss<milliseconds> hms{local - day};
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
  tm.tm_year = static_cast<int>(ymd.year()) - 1900;
  tm.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
  tm.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
  tm.tm_hour = static_cast<int>(hms.hours().count());
  tm.tm_min = static_cast<int>(hms.minutes().count());
  tm.tm_sec = static_cast<int>(hms.seconds().count());
  // A negative value lets mktime find out whether summer time applies on that date; 0 would claim
  // standard time and put summer dates an hour off in zones that change their clocks.
  tm.tm_isdst = -1;
  const std::time_t secs = std::mktime(&tm);
  // mktime knows only whole seconds, so the milliseconds are added back. They count forward from
  // the floored day and are never negative, which keeps the sum right before 1970 too. set_now_ms
  // takes the lock itself, so it must not be held here.
  set_now_ms(static_cast<std::int64_t>(secs) * 1000 + hms.subseconds().count());
}

void FakePlatform::set_advance_clock_on_sleep(bool advance) {
  std::lock_guard lock(mutex_);
  advance_on_sleep_ = advance;
}

void FakePlatform::set_on_sleep(std::function<void(std::chrono::milliseconds)> hook) {
  std::lock_guard lock(mutex_);
  on_sleep_ = std::move(hook);
}

std::vector<std::chrono::milliseconds> FakePlatform::sleeps() const {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

// Decides only for later start_thread calls: bodies already queued stay queued after switching
// off, until run_queued_threads takes them.
void FakePlatform::set_queue_threads(bool queue) {
  std::lock_guard lock(mutex_);
  queue_threads_ = queue;
}

// Runs the queued bodies on the calling thread, in the order they were started, and returns how
// many ran. Bodies queued by a running body are included, so one that always starts another keeps
// this from returning.
int FakePlatform::run_queued_threads() {
  int count = 0;
  for (;;) {
    std::function<void()> body;
    {
      // The body leaves the queue before it runs: it may itself start threads, and if it throws,
      // the bodies behind it are still there for the next call.
      std::lock_guard lock(mutex_);
      if (queued_threads_.empty()) return count;
      body = std::move(queued_threads_.front());
      queued_threads_.pop_front();
    }
    body();  // what it throws reaches the test: the back end's own wrappers must catch
    ++count;
  }
}

std::size_t FakePlatform::queued_thread_count() const {
  std::lock_guard lock(mutex_);
  return queued_threads_.size();
}

void FakePlatform::set_data_dir(std::optional<std::filesystem::path> dir) {
  std::lock_guard lock(mutex_);
  data_dir_ = std::move(dir);
}

// Matters only for programs without a script; a script is used in either mode.
void FakePlatform::set_real_captured_runs(bool real) {
  std::lock_guard lock(mutex_);
  real_captured_runs_ = real;
}

void FakePlatform::set_process_script(const std::string& program, ProcessScript script) {
  std::lock_guard lock(mutex_);
  // The key is compared with argv[0] as written, so a bare name and a full path are two different
  // programs.
  process_scripts_[program] = std::move(script);
}

// Like the three error setters below, this stays in force for every later call until it is set to
// nullopt.
void FakePlatform::set_notify_error(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  notify_error_ = std::move(error);
}

void FakePlatform::set_credential_error(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  credential_error_ = std::move(error);
}

void FakePlatform::set_tray_error(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  tray_error_ = std::move(error);
}

void FakePlatform::set_build_error(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  build_error_ = std::move(error);
}

// ---- observation ----

std::vector<std::string> FakePlatform::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

// Empties the text log alone; notifications, spawned programs, credential calls and assembly steps
// keep their own records.
void FakePlatform::clear_lines() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

void FakePlatform::set_line_observer(std::function<void(const std::string&)> observer) {
  std::lock_guard lock(mutex_);
  line_observer_ = std::move(observer);
}

std::vector<std::string> FakePlatform::assembly() const {
  std::lock_guard lock(mutex_);
  return assembly_;
}

std::vector<Notification> FakePlatform::notifications() const {
  std::lock_guard lock(mutex_);
  return notifications_;
}

std::vector<CredentialCall> FakePlatform::credential_calls() const {
  std::lock_guard lock(mutex_);
  return credential_calls_;
}

std::map<std::pair<std::string, std::string>, std::string> FakePlatform::credentials() const {
  std::lock_guard lock(mutex_);
  return credentials_;
}

std::vector<std::vector<std::string>> FakePlatform::spawned() const {
  std::lock_guard lock(mutex_);
  return spawned_;
}

std::optional<TraySpec> FakePlatform::tray() const {
  std::lock_guard lock(mutex_);
  return tray_;
}

std::optional<int> FakePlatform::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

std::vector<std::string> FakePlatform::killed() const {
  std::lock_guard lock(mutex_);
  return killed_;
}

// Adds no line to the log, and a process killed twice is listed twice.
void FakePlatform::record_kill(const std::string& program) {
  std::lock_guard lock(mutex_);
  killed_.push_back(program);
}

// Takes the lock itself, so callers must have released it. The observer runs on the thread that
// made the request and finds the line already in lines(); with several threads, observers may run
// in another order than the lines were added.
void FakePlatform::add_line(std::string line) {
  std::function<void(const std::string&)> observer;
  {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
    observer = line_observer_;
  }
  if (observer) observer(line);
}

// ---- driving ----

bool FakePlatform::call(const std::string& label, const std::string& name, CommandArgs args,
                        std::function<void(Reply)> on_reply) {
  CommandHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = command_handler_;
  }
  // The responder is kept here as well as handed to the handler, so that a command nobody takes,
  // because no handler is set or it returned false, is still answered with a rejection. True says
  // only that the handler took the command, not that it has replied.
  Responder responder(std::move(on_reply));
  if (handler && handler(CommandCall{label, name, std::move(args), responder})) return true;
  responder.reject(unknown_command_text(name));
  return false;
}

bool FakePlatform::window_event(const std::string& label, WindowEventKind kind) {
  // The copy fixes who hears this event: a listener added by another listener hears only the next
  // one. No window needs to exist under the label.
  std::vector<WindowEventListener> listeners;
  {
    std::lock_guard lock(mutex_);
    listeners = listeners_;
  }
  // One control goes through all listeners, so a later one meets what an earlier one decided.
  WindowEventControl control;
  const WindowEvent event{label, kind};
  for (const auto& listener : listeners) listener(event, control);
  // Only a close request that nobody prevented removes the window, after every listener has run;
  // the removal itself raises no further event.
  if (kind == WindowEventKind::CloseRequested && !control.prevent_close) {
    std::lock_guard lock(mutex_);
    windows_.erase(label);
  }
  return control.prevent_close;
}

void FakePlatform::tray_menu(const std::string& item_id) {
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard lock(mutex_);
    // Until create_tray has succeeded there is no handler, and the click goes nowhere.
    if (tray_) handler = tray_->on_menu;
  }
  if (handler) handler(item_id);
}

void FakePlatform::tray_icon(const TrayIconEvent& event) {
  std::function<void(const TrayIconEvent&)> handler;
  {
    std::lock_guard lock(mutex_);
    if (tray_) handler = tray_->on_icon;
  }
  if (handler) handler(event);
}

// Makes the calling thread act as the main one: runs the tasks in posting order, with those they
// post in turn, and returns their number without ever waiting. Unlike run_event_loop it pays no
// heed to an exit code.
int FakePlatform::drain_posted() {
  int count = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (posted_.empty()) return count;
      task = std::move(posted_.front());
      posted_.pop_front();
    }
    task();
    ++count;
  }
}

bool FakePlatform::wait_posted(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Takes nothing from the queue, so true is to be followed by drain_posted. A task posted before
  // the call counts at once; a wake-up from exit alone does not, and the wait goes on to its
  // timeout.
  return posted_cv_.wait_for(lock, timeout, [&] { return !posted_.empty(); });
}

Result<void> FakePlatform::run_setup_hook() {
  std::function<Result<void>()> hook;
  {
    std::lock_guard lock(mutex_);
    hook = setup_hook_;
  }
  // An application that set no hook counts as set up.
  if (!hook) return {};
  return hook();
}

// ---- Platform: assembly ----

Result<void> FakePlatform::register_notifications() {
  std::lock_guard lock(mutex_);
  // Assembly steps are kept apart from the line log: their order can be checked by itself, and the
  // line observer does not hear of them.
  assembly_.push_back("notifications");
  return {};
}

Result<void> FakePlatform::register_opener(bool intercept_links) {
  std::lock_guard lock(mutex_);
  assembly_.push_back(std::string("opener intercept=") + (intercept_links ? "1" : "0"));
  return {};
}

Result<void> FakePlatform::register_autostart(std::vector<std::string> launch_args) {
  std::lock_guard lock(mutex_);
  assembly_.push_back("autostart " + json_argv(launch_args));
  return {};
}

void FakePlatform::set_command_handler(CommandHandler handler) {
  std::lock_guard lock(mutex_);
  assembly_.push_back("command_handler");
  command_handler_ = std::move(handler);
}

void FakePlatform::set_setup_hook(std::function<Result<void>()> hook) {
  std::lock_guard lock(mutex_);
  assembly_.push_back("setup_hook");
  setup_hook_ = std::move(hook);
}

void FakePlatform::add_window_event_listener(WindowEventListener listener) {
  std::lock_guard lock(mutex_);
  assembly_.push_back("window_listener");
  // Listeners add up and are called in this order, whereas a second command handler or setup hook
  // replaces the first.
  listeners_.push_back(std::move(listener));
}

Result<void> FakePlatform::build(std::shared_ptr<const config::Context> context) {
  std::lock_guard lock(mutex_);
  assembly_.push_back("build");
  // The step is already recorded, so a failed build shows in the assembly too, but it keeps no
  // context and creates no windows.
  if (build_error_) return make_error(*build_error_);
  context_ = std::move(context);
  // try_emplace leaves a window scripted beforehand as it is; only missing labels get a default
  // one.
  for (const auto& label : create_windows_on_build) windows_.try_emplace(label);
  return {};
}

Result<int> FakePlatform::run_event_loop() {
  {
    std::lock_guard lock(mutex_);
    assembly_.push_back("run");
  }
  // The hook runs on this thread before any task, even one posted earlier, and its failure is
  // returned without entering the loop.
  if (auto setup = run_setup_hook(); !setup) return setup;
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      posted_cv_.wait(lock, [&] { return !posted_.empty() || exit_code_.has_value(); });
      // Checked before the queue, so tasks still waiting when exit was called do not run here;
      // they stay queued.
      if (exit_code_) return *exit_code_;
      task = std::move(posted_.front());
      posted_.pop_front();
    }
    task();
  }
}

void FakePlatform::exit(int code) {
  std::lock_guard lock(mutex_);
  // The first code wins: exit(0) followed by exit(3) returns 0. A task already running finishes
  // before the loop sees the code.
  if (!exit_code_) exit_code_ = code;
  posted_cv_.notify_all();
}

void FakePlatform::post_to_main(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  posted_.push_back(std::move(task));
  // The event loop and wait_posted wait on the same condition with different predicates, so all
  // waiters are woken.
  posted_cv_.notify_all();
}

// ---- Platform: windows ----

void FakePlatform::request(const std::string& label, const std::string& name, const std::string& json,
                           const std::function<void(FakeWindow&)>& change) {
  {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(label);
    // A request to a window that does not exist changes nothing and leaves no line. The
    // fail_queries flag plays no part here.
    if (it == windows_.end()) return;
    change(it->second);
  }
  // Outside the block above because add_line takes the lock again. The json text goes in as given
  // and must already be valid JSON.
  add_line("window " + label + " " + name + " " + json);
}

// None has three causes the caller cannot tell apart: no such window, queries scripted to fail, or
// a value the window itself lacks. The reader runs with the lock held and must not call the
// platform; queries leave no line.
template <typename T>
std::optional<T> FakePlatform::query(const std::string& label,
                                     const std::function<std::optional<T>(const FakeWindow&)>& read) {
  std::lock_guard lock(mutex_);
  const auto it = windows_.find(label);
  if (it == windows_.end() || it->second.fail_queries) return std::nullopt;
  return read(it->second);
}

bool FakePlatform::has_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  // Answers even for a window whose queries are scripted to fail.
  return windows_.count(label) > 0;
}

void FakePlatform::hide(const std::string& label) {
  // Hiding also takes the focus away, and show does not bring it back: that needs set_focus.
  request(label, "hide", "null", [](FakeWindow& w) { w.visible = false; w.focused = false; });
}

void FakePlatform::show(const std::string& label) {
  request(label, "show", "null", [](FakeWindow& w) { w.visible = true; });
}

void FakePlatform::unminimize(const std::string& label) {
  request(label, "unminimize", "null", [](FakeWindow& w) { w.minimized = false; });
}

void FakePlatform::center(const std::string& label) {
  // Only the line tells of it: the stored position stays, and outer_position goes on returning it.
  request(label, "center", "null", [](FakeWindow&) {});
}

void FakePlatform::set_focus(const std::string& label) {
  // The other windows keep their own focused flag.
  request(label, "set_focus", "null", [](FakeWindow& w) { w.focused = true; });
}

void FakePlatform::set_always_on_top(const std::string& label, bool on_top) {
  request(label, "set_always_on_top", on_top ? "true" : "false",
          [on_top](FakeWindow& w) { w.always_on_top = on_top; });
}

void FakePlatform::set_size(const std::string& label, LogicalSize size) {
  const std::string json =
      "{\"width\":" + json_number(size.width) + ",\"height\":" + json_number(size.height) + "}";
  // The line carries the logical size, the window stores the physical one, which outer_size
  // returns. At scale 1.5, 400 by 300 is stored as 600 by 450; fractions are cut off, so 333 at
  // 1.25 gives 416. A window without a scale counts as 1.
  request(label, "set_size", json, [size](FakeWindow& w) {
    const double scale = w.scale.value_or(1.0);
    w.size = Size{static_cast<std::uint32_t>(size.width * scale), static_cast<std::uint32_t>(size.height * scale)};
  });
}

void FakePlatform::set_position(const std::string& label, Point position) {
  const std::string json =
      "{\"x\":" + std::to_string(position.x) + ",\"y\":" + std::to_string(position.y) + "}";
  // Stored as given, with no scaling, unlike the size.
  request(label, "set_position", json, [position](FakeWindow& w) { w.position = position; });
}

void FakePlatform::raise_on_top(const std::string& label) {
  // Leaves the window's always_on_top flag alone; the request shows only in the log.
  request(label, "raise_on_top", "null", [](FakeWindow&) {});
}

std::optional<bool> FakePlatform::is_visible(const std::string& label) {
  return query<bool>(label, [](const FakeWindow& w) { return std::optional<bool>(w.visible); });
}

std::optional<bool> FakePlatform::is_minimized(const std::string& label) {
  return query<bool>(label, [](const FakeWindow& w) { return std::optional<bool>(w.minimized); });
}

std::optional<Point> FakePlatform::outer_position(const std::string& label) {
  return query<Point>(label, [](const FakeWindow& w) { return w.position; });
}

std::optional<Size> FakePlatform::outer_size(const std::string& label) {
  return query<Size>(label, [](const FakeWindow& w) { return w.size; });
}

std::optional<double> FakePlatform::scale_factor(const std::string& label) {
  return query<double>(label, [](const FakeWindow& w) { return w.scale; });
}

std::optional<Monitor> FakePlatform::current_monitor(const std::string& label) {
  return query<Monitor>(label, [](const FakeWindow& w) { return w.monitor; });
}

// ---- Platform: screen, pages, tray, notifications ----

std::optional<std::vector<Monitor>> FakePlatform::monitors() {
  std::lock_guard lock(mutex_);
  return monitors_;
}

std::optional<Monitor> FakePlatform::primary_monitor() {
  std::lock_guard lock(mutex_);
  return primary_;
}

std::optional<PointF> FakePlatform::cursor_position() {
  std::lock_guard lock(mutex_);
  return cursor_;
}

bool FakePlatform::left_button_pressed() {
  std::lock_guard lock(mutex_);
  // Each poll uses up one queued state and the last one stays: after queueing true, false, the
  // calls return true, false, false and so on.
  if (!button_queue_.empty()) {
    button_ = button_queue_.front();
    button_queue_.pop_front();
  }
  return button_;
}

void FakePlatform::emit(const std::string& event, const std::string& payload_json) {
  // The payload is written without quoting, so it must be JSON already.
  add_line("event " + event + " " + payload_json);
}

Result<void> FakePlatform::create_tray(TraySpec spec) {
  std::lock_guard lock(mutex_);
  // A scripted failure leaves an earlier tray and its handlers in place.
  if (tray_error_) return make_error(*tray_error_);
  tray_ = std::move(spec);
  return {};
}

Result<void> FakePlatform::notify(const Notification& notification) {
  std::optional<std::string> error;
  {
    std::lock_guard lock(mutex_);
    // Error and record are settled under one lock; a refused notification leaves neither a record
    // nor a line.
    error = notify_error_;
    if (!error) notifications_.push_back(notification);
  }
  if (error) return make_error(*error);
  add_line("notify {\"title\":" + json_string(notification.title) + ",\"body\":" + json_string(notification.body) +
           ",\"sound\":" + (notification.sound ? json_string(*notification.sound) : std::string("null")) + "}");
  return {};
}

// ---- Platform: credentials ----

Result<std::optional<std::string>> FakePlatform::credential_get(const std::string& service, const std::string& user) {
  std::lock_guard lock(mutex_);
  // Recorded before the error check, here and in the two methods below, so refused calls are
  // listed too. The secret is not part of the record.
  credential_calls_.push_back({"get", service, user});
  if (credential_error_) return make_error(*credential_error_);
  const auto it = credentials_.find({service, user});
  // A missing entry is a success holding nothing, distinct from a store that failed.
  if (it == credentials_.end()) return std::optional<std::string>();
  return std::optional<std::string>(it->second);
}

Result<void> FakePlatform::credential_set(const std::string& service, const std::string& user,
                                          const std::string& secret) {
  std::lock_guard lock(mutex_);
  credential_calls_.push_back({"set", service, user});
  if (credential_error_) return make_error(*credential_error_);
  credentials_[{service, user}] = secret;
  return {};
}

Result<bool> FakePlatform::credential_delete(const std::string& service, const std::string& user) {
  std::lock_guard lock(mutex_);
  credential_calls_.push_back({"delete", service, user});
  if (credential_error_) return make_error(*credential_error_);
  // Deleting what is not there succeeds with false.
  return credentials_.erase({service, user}) > 0;
}

// ---- Platform: processes ----

Result<std::unique_ptr<Process>> FakePlatform::spawn(const std::vector<std::string>& argv, ProcessOptions) {
  std::optional<std::string> error;
  {
    std::lock_guard lock(mutex_);
    // The attempt is recorded and logged whether or not the program then starts. A program without
    // a script starts, whereas run_captured fails for one unless real runs are on.
    spawned_.push_back(argv);
    if (argv.empty()) {
      error = "no program";
    } else if (const auto it = process_scripts_.find(argv[0]); it != process_scripts_.end()) {
      error = it->second.start_error;
    }
  }
  add_line("spawn " + json_argv(argv));
  if (error) return make_error(*error);
  // argv[0] exists here: an empty argv has set the error and returned above.
  return std::unique_ptr<Process>(std::make_unique<FakeProcess>(*this, argv[0]));
}

void FakePlatform::spawn_detached(const std::vector<std::string>& argv) {
  {
    std::lock_guard lock(mutex_);
    // A scripted start error is not looked up, as there is no result to carry it.
    spawned_.push_back(argv);
  }
  add_line("spawn " + json_argv(argv));
}

Result<CapturedOutput> FakePlatform::run_captured(const std::vector<std::string>& argv, ProcessOptions options,
                                                  TimeLimit time_limit) {
  std::optional<ProcessScript> script;
  bool real = false;
  {
    std::lock_guard lock(mutex_);
    spawned_.push_back(argv);
    if (!argv.empty()) {
      if (const auto it = process_scripts_.find(argv[0]); it != process_scripts_.end()) script = it->second;
    }
    real = real_captured_runs_;
  }
  add_line("spawn " + json_argv(argv));
  // A script comes first, then the real run if switched on; otherwise the answer is that of a
  // program not installed. The real run happens without the lock, so other threads can use the
  // platform meanwhile, and it alone heeds the options and the time limit.
  if (!script && real) return run_captured_process(argv, options, time_limit);
  if (!script) return make_error("No such file or directory (os error 2)");
  if (script->start_error) return make_error(*script->start_error);
  return script->output;
}

void FakePlatform::open_external(const std::string& target) { add_line("open " + json_string(target)); }
Result<void> FakePlatform::open_file(const std::filesystem::path& file) {
  // Goes through open_external, so a file and any other target leave the same kind of line.
  open_external(file.string());
  return {};
}

std::optional<std::filesystem::path> FakePlatform::app_data_dir() {
  std::lock_guard lock(mutex_);
  return data_dir_;
}

// ---- Platform: time and threads ----

std::int64_t FakePlatform::now_ms() {
  std::lock_guard lock(mutex_);
  // The clock stands still between calls: it moves only when set, or by a sleep while advancing is
  // on.
  return now_ms_;
}

LocalTime FakePlatform::local_now() {
  using namespace std::chrono;
  const std::int64_t ms = now_ms();
  std::int64_t secs_part = ms / 1000;
  std::int64_t ms_part = ms % 1000;
  // Division rounds toward zero, so times before 1970 leave a negative remainder: -1 ms gives 0 s
  // and -1 ms, turned here into -1 s and 999 ms.
  if (ms_part < 0) {
    ms_part += 1000;
    secs_part -= 1;
  }
  const std::time_t secs = static_cast<std::time_t>(secs_part);
  std::tm tm{};
  localtime_r(&secs, &tm);
  // sys_days serves only to count days: the fields are already local, so the sum is wall-clock
  // time and not UTC.
  const auto day = sys_days{year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday};
  const auto since = day.time_since_epoch() + hours{tm.tm_hour} + minutes{tm.tm_min} + seconds{tm.tm_sec};
  return LocalTime{duration_cast<milliseconds>(since) + milliseconds{ms_part}};
}

void FakePlatform::sleep_for(std::chrono::milliseconds duration) {
  std::function<void(std::chrono::milliseconds)> hook;
  {
    std::lock_guard lock(mutex_);
    // No real time passes: the duration is noted and, if so set, added to the clock.
    sleeps_.push_back(duration);
    if (advance_on_sleep_) now_ms_ += duration.count();
    hook = on_sleep_;
  }
  // Runs on the sleeping thread with the clock already moved, and may change the script, for
  // example to end a polling loop.
  if (hook) hook(duration);
}

void FakePlatform::start_thread(std::function<void()> body) {
  {
    std::lock_guard lock(mutex_);
    if (queue_threads_) {
      queued_threads_.push_back(std::move(body));
      return;
    }
  }
  // A real thread, with no handle to join: a test has to wait for its effects, for instance with
  // wait_posted.
  start_detached_thread(std::move(body));
}

}  // namespace quorvel::platform::fake
