#pragma once
// The real GTK desktop as the end-to-end tests see it: every call goes through to it unchanged,
// except that the clocks can be put ahead and the opener only writes its target down; what the back
// end does (window requests, events, the pages' commands, started processes) is written as one line
// each to a sink.
#include <glib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/platform.hpp"

namespace quorvel::e2e {

class WatchedDesktop final : public platform::Platform {
 public:
  using Sink = std::function<void(const std::string& line)>;
  WatchedDesktop(std::unique_ptr<platform::Platform> inner, Sink sink)
      : inner_(std::move(inner)), sink_(std::move(sink)) {}

  platform::Platform& inner() { return *inner_; }
  // Puts both clocks further ahead by this many milliseconds.
  void advance_ms(std::int64_t ms) { ahead_ms_ += ms; }

  Result<void> register_notifications() override { return inner_->register_notifications(); }
  Result<void> register_opener(bool intercept) override { return inner_->register_opener(intercept); }
  Result<void> register_autostart(std::vector<std::string> args) override {
    return inner_->register_autostart(std::move(args));
  }
  // Every call from a page is written down before it is handled.
  void set_command_handler(platform::CommandHandler handler) override {
    inner_->set_command_handler([this, handler = std::move(handler)](platform::CommandCall call) {
      say("command " + call.label + " " + call.name + " " + (call.args.bytes_payload ? "<bytes>" : call.args.json));
      return handler(std::move(call));
    });
  }
  void set_setup_hook(std::function<Result<void>()> hook) override { inner_->set_setup_hook(std::move(hook)); }
  void add_window_event_listener(platform::WindowEventListener listener) override {
    inner_->add_window_event_listener(std::move(listener));
  }
  Result<void> build(std::shared_ptr<const config::Context> context) override {
    return inner_->build(std::move(context));
  }
  Result<int> run_event_loop() override { return inner_->run_event_loop(); }
  void exit(int code) override { inner_->exit(code); }
  void post_to_main(std::function<void()> task) override { inner_->post_to_main(std::move(task)); }

  bool has_window(const std::string& label) override { return inner_->has_window(label); }
  void hide(const std::string& label) override {
    say("window " + label + " hide");
    inner_->hide(label);
  }
  void show(const std::string& label) override {
    inner_->show(label);
    say("window " + label + " show");
  }
  void unminimize(const std::string& label) override { inner_->unminimize(label); }
  void center(const std::string& label) override { inner_->center(label); }
  void set_focus(const std::string& label) override { inner_->set_focus(label); }
  void set_always_on_top(const std::string& label, bool on_top) override { inner_->set_always_on_top(label, on_top); }
  void set_size(const std::string& label, platform::LogicalSize size) override { inner_->set_size(label, size); }
  void set_position(const std::string& label, platform::Point position) override {
    inner_->set_position(label, position);
  }
  void raise_on_top(const std::string& label) override { inner_->raise_on_top(label); }
  std::optional<bool> is_visible(const std::string& label) override { return inner_->is_visible(label); }
  std::optional<bool> is_minimized(const std::string& label) override { return inner_->is_minimized(label); }
  std::optional<platform::Point> outer_position(const std::string& label) override {
    return inner_->outer_position(label);
  }
  std::optional<platform::Size> outer_size(const std::string& label) override { return inner_->outer_size(label); }
  std::optional<double> scale_factor(const std::string& label) override { return inner_->scale_factor(label); }
  std::optional<platform::Monitor> current_monitor(const std::string& label) override {
    return inner_->current_monitor(label);
  }
  std::optional<std::vector<platform::Monitor>> monitors() override { return inner_->monitors(); }
  std::optional<platform::Monitor> primary_monitor() override { return inner_->primary_monitor(); }
  std::optional<platform::PointF> cursor_position() override { return inner_->cursor_position(); }
  bool left_button_pressed() override { return inner_->left_button_pressed(); }

  void emit(const std::string& event, const std::string& payload_json) override {
    inner_->emit(event, payload_json);
    say("event " + event + " " + payload_json);
  }
  // The tray icon's clicks are written down ("tray click left up"), then handled.
  Result<void> create_tray(platform::TraySpec spec) override {
    spec.on_icon = [this, handle = std::move(spec.on_icon)](const platform::TrayIconEvent& e) {
      const bool left = e.button == platform::MouseButton::Left;
      const bool up = e.state == platform::ButtonState::Up;
      say(std::string("tray click ") + (left ? "left" : e.button == platform::MouseButton::Right ? "right" : "middle") +
          (up ? " up" : " down"));
      if (left && up) tray_clicks_.fetch_add(1);
      if (handle) handle(e);
    };
    auto made = inner_->create_tray(std::move(spec));
    if (!made) return made;
    // The app waits at most 2 s from its start for a tray host before it decides on a click of its
    // own. A timeout as long, added after the app's own on the same main loop, runs after it: then
    // that decision has been taken, whichever it was.
    inner_->post_to_main([this] {
      g_timeout_add(
          2050,
          [](gpointer self) -> gboolean {
            static_cast<WatchedDesktop*>(self)->tray_wait_over_.store(true);
            return G_SOURCE_REMOVE;
          },
          this);
    });
    return made;
  }
  // How many left clicks of the tray icon were released.
  int tray_clicks() const { return tray_clicks_.load(); }
  // Whether the app's wait for a tray host is over (and its click, if it made one, handled).
  bool tray_wait_over() const { return tray_wait_over_.load(); }
  Result<void> notify(const platform::Notification& n) override { return inner_->notify(n); }
  Result<std::optional<std::string>> credential_get(const std::string& service, const std::string& user) override {
    return inner_->credential_get(service, user);
  }
  Result<void> credential_set(const std::string& service, const std::string& user, const std::string& secret) override {
    return inner_->credential_set(service, user, secret);
  }
  Result<bool> credential_delete(const std::string& service, const std::string& user) override {
    return inner_->credential_delete(service, user);
  }

  Result<std::unique_ptr<platform::Process>> spawn(const std::vector<std::string>& argv,
                                                   platform::ProcessOptions options) override;
  void spawn_detached(const std::vector<std::string>& argv) override { inner_->spawn_detached(argv); }
  Result<platform::CapturedOutput> run_captured(const std::vector<std::string>& argv,
                                                platform::ProcessOptions options,
                                                platform::TimeLimit time_limit) override {
    return inner_->run_captured(argv, options, time_limit);
  }
  // Written down, never opened: a test starts no browser and reaches no address.
  void open_external(const std::string& target) override { say("open " + target); }
  Result<void> open_file(const std::filesystem::path& file) override {
    say("open " + file.string());
    return {};
  }
  std::optional<std::filesystem::path> app_data_dir() override { return inner_->app_data_dir(); }

  std::int64_t now_ms() override { return inner_->now_ms() + ahead_ms_.load(); }
  platform::LocalTime local_now() override {
    return inner_->local_now() + std::chrono::milliseconds(ahead_ms_.load());
  }
  void sleep_for(std::chrono::milliseconds duration) override { inner_->sleep_for(duration); }
  void start_thread(std::function<void()> body) override { inner_->start_thread(std::move(body)); }

  void say(const std::string& line) { sink_(line); }

 private:
  std::unique_ptr<platform::Platform> inner_;
  Sink sink_;
  std::atomic<std::int64_t> ahead_ms_{0};
  std::atomic<int> tray_clicks_{0};
  std::atomic<bool> tray_wait_over_{false};
};

}  // namespace quorvel::e2e
