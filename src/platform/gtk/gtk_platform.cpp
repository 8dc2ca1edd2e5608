#include "platform/gtk/gtk_platform.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <utility>

#include "config/app_config.hpp"
#include "config/window_labels.hpp"
#include "platform/gtk/app_plan.hpp"
#include "platform/gtk/default_application.hpp"
#include "platform/gtk/icon_pixbuf.hpp"
#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/notifier.hpp"
#include "platform/gtk/page_language.hpp"
#include "platform/gtk/screen.hpp"
#include "platform/gtk/secret_store.hpp"
#include "platform/gtk/single_instance.hpp"
#include "platform/gtk/status_notifier.hpp"
#include "platform/gtk/storage_seal.hpp"
#include "platform/gtk/web_processes.hpp"
#include "platform/gtk/web_rules.hpp"
#include "platform/gtk/web_windows.hpp"
#include "platform/processes.hpp"
#include "platform/system.hpp"

namespace quorvel::platform::gtk {
namespace {

// How long after start a StatusNotifierWatcher may take to show on the session bus before the
// application, if none of its windows is showing then, acts as if its tray icon had been clicked.
constexpr std::chrono::milliseconds kTrayHostWait{2000};

// How long the application waits at its end for WebKit's processes to write and exit, and, within
// that, for the seal of the pages' local storage to be on disk (storage_seal.hpp).
constexpr std::chrono::milliseconds kWebHelpersWait{5000};
constexpr std::chrono::milliseconds kStorageSealWait{3000};

// Makes the data folder (0700) before the web profile goes inside it.
void ensure_private_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::exists(dir, ec)) return;
  std::filesystem::create_directories(dir.parent_path(), ec);
  ::mkdir(dir.c_str(), 0700);
}

// Without a GPU (no render node, as under Xvfb or in most virtual machines) WebKit draws with Mesa's
// software renderer, and its DMA-BUF path then only adds buffers and copies: on such a desktop the
// web views draw into shared memory instead, which looks the same and keeps far less memory. A
// choice made in the environment stays.
void use_shared_memory_rendering_without_gpu() {
  if (has_render_node(std::filesystem::path("/dev/dri"))) return;
  ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

class GtkPlatform final : public Platform {
 public:
  explicit GtkPlatform(GtkOptions options) : options_(options), started_(std::chrono::steady_clock::now()) {
    adopt_main_thread();
  }

  ~GtkPlatform() override {
    instance_.reset();
    tray_.reset();
    windows_.reset();
    if (loop_ != nullptr) g_main_loop_unref(loop_);
  }

  Result<void> register_notifications() override {
    auto ready = Notifier::init("Quorvel");
    if (!ready) return ready;
    notifications_ = true;
    return {};
  }

  Result<void> register_opener(bool intercept_links) override {
    intercept_links_ = intercept_links;
    return {};
  }

  Result<void> register_autostart(std::vector<std::string>) override { return {}; }

  void set_command_handler(CommandHandler handler) override { handler_ = std::move(handler); }
  void set_setup_hook(std::function<Result<void>()> hook) override { setup_hook_ = std::move(hook); }
  void add_window_event_listener(WindowEventListener listener) override { listeners_.push_back(std::move(listener)); }
  void set_activation_handler(std::function<void()> handler) override { activation_ = std::move(handler); }

  Result<void> build(std::shared_ptr<const config::Context> context) override {
    if (!context) return make_error("the application context is missing");
    app_ = app_plan(std::move(context));
    if (!app_.identifier.empty()) identifier_ = app_.identifier;
    if (const char* server = std::getenv("QUORVEL_SERVER"); server != nullptr && *server != '\0') {
      app_.built_in_server = server;
    }
    if (options_.one_running_copy) {
      instance_ = SingleInstance::claim(identifier_, [this] {
        if (activation_) activation_();
      });
      if (!instance_) {
        handed_over_ = true;
        return {};
      }
    }

    gdk_set_allowed_backends("x11");
    // Both parts of every window's WM_CLASS are the identifier, the StartupWMClass of the desktop
    // entry com.halvik.quorvel.desktop: docks and task switchers join the windows to the entry.
    // (GTK's start-up sets the class from the program name, so the class is set after it.)
    g_set_prgname(identifier_.c_str());
    speak_the_pages_language();
    if (!gtk_init_check(nullptr, nullptr)) return make_error("cannot open the X11 display");
    date_pickers_in_the_pages_language();
    gdk_set_program_class(identifier_.c_str());
    // Notifications name the icon in the icon theme, where an installed program has it; run from
    // its build folder it has none there, and the notifications carry the icon's picture as well.
    if (!gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), identifier_.c_str())) {
      notification_picture_ = icon_pixbuf(app_.icon);
    }

    std::optional<std::filesystem::path> profile;
    if (auto data = app_data_dir()) {
      ensure_private_dir(*data);
      profile = *data / "webview";
    }
    WebHooks hooks;
    hooks.on_command = [this](CommandCall call) { dispatch(std::move(call)); };
    hooks.on_close_request = [this](const std::string& label) { return close_requested(label); };
    if (notifications_) {
      hooks.on_notification = [this](const std::string& title, const std::string& body) {
        // A page's notification that cannot be shown has no one to tell.
        ignore_outcome(notify(Notification{title, body, std::string("Default")}));
      };
    }
    if (intercept_links_) hooks.open_external = [this](const std::string& uri) { open_external(uri); };
    use_shared_memory_rendering_without_gpu();
    pending_windows_ = PendingWindows{std::move(profile), std::move(hooks)};
    return {};
  }

  Result<int> run_event_loop() override {
    if (handed_over_) return 0;
    if (!pending_windows_ && !windows_) return make_error("the application was not built");
    loop_ = g_main_loop_new(nullptr, FALSE);
    post_later([this] {
      if (!setup_hook_) return;
      auto ready = setup_hook_();
      if (!ready) {
        loop_error_ = ready.error();
        g_main_loop_quit(loop_);
      }
    });
    // The setup hook makes them right after the tray; this is for a start without one.
    post_later([this] { make_windows(); });
    // The desktop session's log-out sends SIGTERM, a terminal's Ctrl+C SIGINT: both end the
    // application as the tray's "Salir" does.
    const guint on_term = g_unix_signal_add(SIGTERM, &GtkPlatform::on_end_signal, this);
    const guint on_interrupt = g_unix_signal_add(SIGINT, &GtkPlatform::on_end_signal, this);
    if (!exit_requested_) g_main_loop_run(loop_);
    g_source_remove(on_term);
    g_source_remove(on_interrupt);
    end_windows();
    if (loop_error_) return make_error(*loop_error_);
    return exit_code_;
  }

  void exit(int code) override {
    gtk::post_to_main([this, code] {
      exit_code_ = code;
      exit_requested_ = true;
      if (tray_) tray_->flush();
      if (loop_ != nullptr) g_main_loop_quit(loop_);
    });
  }

  void post_to_main(std::function<void()> task) override { post_later(std::move(task)); }

  // ---- windows ----

  bool has_window(const std::string& label) override {
    return call_on_main([&] { return find(label) != nullptr; });
  }

  void hide(const std::string& label) override {
    call_on_main([&] {
      if (windows_) windows_->hide(label);
    });
  }

  void show(const std::string& label) override {
    with_window(label, [](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
  }

  void unminimize(const std::string& label) override { with_window(label, gtk_window_deiconify); }

  void center(const std::string& label) override {
    with_window(label, [](GtkWindow* w) {
      gint width = 0;
      gint height = 0;
      gtk_window_get_size(w, &width, &height);
      centre_in_work_area(w, width, height);
    });
  }

  void set_focus(const std::string& label) override {
    with_window(label, [](GtkWindow* w) {
      if (!gtk_widget_get_visible(GTK_WIDGET(w))) return;
      gtk_window_present(w);
      if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(w))) gtk_widget_grab_focus(child);
    });
  }

  void set_always_on_top(const std::string& label, bool on_top) override {
    with_window(label, [on_top](GtkWindow* w) { gtk_window_set_keep_above(w, on_top); });
  }

  void set_size(const std::string& label, LogicalSize size) override {
    call_on_main([&] {
      if (windows_) windows_->set_size(label, size.width, size.height);
    });
  }

  void set_position(const std::string& label, Point position) override {
    with_window(label, [position](GtkWindow* w) {
      double scale = 1;
      for (const Monitor& m : screen_monitors()) {
        if (position.x >= m.bounds.x && position.y >= m.bounds.y &&
            position.x < m.bounds.x + static_cast<std::int64_t>(m.bounds.width) &&
            position.y < m.bounds.y + static_cast<std::int64_t>(m.bounds.height)) {
          scale = m.scale_factor;
          break;
        }
      }
      Point logical = to_logical(position, scale);
      gtk_window_move(w, logical.x, logical.y);
    });
  }

  void raise_on_top(const std::string& label) override {
    with_window(label, [](GtkWindow* w) {
      gtk_window_set_keep_above(w, TRUE);
      if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w)); gdk_window != nullptr && gtk_widget_get_visible(GTK_WIDGET(w))) {
        gdk_window_raise(gdk_window);
      }
    });
  }

  std::optional<bool> is_visible(const std::string& label) override {
    return query(label, [](GtkWindow* w) -> std::optional<bool> { return gtk_widget_get_visible(GTK_WIDGET(w)) != 0; });
  }

  std::optional<bool> is_minimized(const std::string& label) override {
    return query(label, [](GtkWindow* w) -> std::optional<bool> {
      GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w));
      if (gdk_window == nullptr) return false;
      return (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED) != 0;
    });
  }

  std::optional<Point> outer_position(const std::string& label) override {
    return query(label, [](GtkWindow* w) -> std::optional<Point> {
      double scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
      GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w));
      if (gdk_window != nullptr && gtk_widget_get_visible(GTK_WIDGET(w))) {
        GdkRectangle frame{};
        gdk_window_get_frame_extents(gdk_window, &frame);
        return Point{static_cast<std::int32_t>(std::lround(frame.x * scale)),
                     static_cast<std::int32_t>(std::lround(frame.y * scale))};
      }
      gint x = 0;
      gint y = 0;
      gtk_window_get_position(w, &x, &y);
      return Point{static_cast<std::int32_t>(std::lround(x * scale)), static_cast<std::int32_t>(std::lround(y * scale))};
    });
  }

  std::optional<Size> outer_size(const std::string& label) override {
    return query(label, [](GtkWindow* w) -> std::optional<Size> {
      double scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
      GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w));
      gint width = 0;
      gint height = 0;
      if (gdk_window != nullptr && gtk_widget_get_visible(GTK_WIDGET(w))) {
        GdkRectangle frame{};
        gdk_window_get_frame_extents(gdk_window, &frame);
        width = frame.width;
        height = frame.height;
      } else {
        gtk_window_get_size(w, &width, &height);
      }
      return Size{static_cast<std::uint32_t>(std::max(0L, std::lround(width * scale))),
                  static_cast<std::uint32_t>(std::max(0L, std::lround(height * scale)))};
    });
  }

  std::optional<double> scale_factor(const std::string& label) override {
    return query(label, [](GtkWindow* w) -> std::optional<double> { return gtk_widget_get_scale_factor(GTK_WIDGET(w)); });
  }

  std::optional<Monitor> current_monitor(const std::string& label) override {
    return query(label, [](GtkWindow* w) { return window_monitor(w); });
  }

  // ---- screen and pointer ----

  std::optional<std::vector<Monitor>> monitors() override {
    return call_on_main([]() -> std::optional<std::vector<Monitor>> {
      if (gdk_display_get_default() == nullptr) return std::nullopt;
      return screen_monitors();
    });
  }
  std::optional<Monitor> primary_monitor() override { return call_on_main(screen_primary_monitor); }
  std::optional<PointF> cursor_position() override { return call_on_main(pointer_position); }
  bool left_button_pressed() override { return call_on_main(pointer_left_button_down); }

  // ---- pages ----

  void emit(const std::string& event, const std::string& payload_json) override {
    gtk::post_to_main([this, event, payload_json] {
      if (windows_) windows_->emit(event, payload_json);
    });
  }

  // ---- tray ----

  Result<void> create_tray(TraySpec spec) override {
    return call_on_main([&]() -> Result<void> {
      // A desktop with no tray host would leave every window hidden and the application out of reach.
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
      auto item = StatusNotifier::create(std::move(spec), app_.icon, kTrayHostWait - waited, [this] {
        return std::none_of(std::begin(config::window_labels::kAll), std::end(config::window_labels::kAll),
                            [this](const char* label) { return is_visible(label).value_or(false); });
      });
      if (!item) return make_error(item.error());
      tray_ = std::move(*item);
      // The tray item is on the bus before the six windows are made, which takes most of the
      // start-up; nothing runs on the main thread in between, so no click can come before them.
      make_windows();
      return {};
    });
  }

  // ---- notifications, credentials, processes ----

  Result<void> notify(const Notification& notification) override {
    if (!notifications_) return make_error("notifications are not registered");
    return Notifier::show(notification, notification_picture_.get());
  }

  Result<std::optional<std::string>> credential_get(const std::string& service, const std::string& user) override {
    return secret_get(service, user);
  }
  Result<void> credential_set(const std::string& service, const std::string& user, const std::string& secret) override {
    return secret_set(service, user, secret);
  }
  Result<bool> credential_delete(const std::string& service, const std::string& user) override {
    return secret_delete(service, user);
  }

  Result<std::unique_ptr<Process>> spawn(const std::vector<std::string>& argv, ProcessOptions options) override {
    return spawn_process(argv, options);
  }
  void spawn_detached(const std::vector<std::string>& argv) override { spawn_detached_process(argv); }
  Result<CapturedOutput> run_captured(const std::vector<std::string>& argv, ProcessOptions options,
                                      TimeLimit time_limit) override {
    return run_captured_process(argv, options, time_limit);
  }
  void open_external(const std::string& target) override {
    if (target.empty()) return;
    spawn_detached_process({"xdg-open", target});
  }
  Result<void> open_file(const std::filesystem::path& file) override {
    auto handled = check_default_application(file);
    if (!handled) return handled;
    spawn_detached_process({"xdg-open", file.string()});
    return {};
  }

  // ---- files, time, threads ----

  std::optional<std::filesystem::path> app_data_dir() override { return xdg_app_data_dir(identifier_); }
  std::int64_t now_ms() override { return system_now_ms(); }
  LocalTime local_now() override { return system_local_now(); }
  void sleep_for(std::chrono::milliseconds duration) override { system_sleep_for(duration); }
  void start_thread(std::function<void()> body) override { start_detached_thread(std::move(body)); }

 private:
  GtkWindow* find(const std::string& label) const { return windows_ ? windows_->find(label) : nullptr; }

  template <typename Action>
  void with_window(const std::string& label, Action action) {
    call_on_main([&] {
      if (GtkWindow* w = find(label)) action(w);
    });
  }

  template <typename Query>
  auto query(const std::string& label, Query q) -> decltype(q(static_cast<GtkWindow*>(nullptr))) {
    return call_on_main([&]() -> decltype(q(static_cast<GtkWindow*>(nullptr))) {
      GtkWindow* w = find(label);
      if (w == nullptr) return std::nullopt;
      return q(w);
    });
  }

  void dispatch(CommandCall call) {
    Responder responder = call.responder;
    std::string name = call.name;
    bool taken = false;
    if (handler_) {
      try {
        taken = handler_(std::move(call));
      } catch (const std::exception& e) {
        responder.reject(e.what());
        return;
      }
    }
    if (!taken) responder.reject(unknown_command_text(name));
  }

  bool close_requested(const std::string& label) {
    WindowEvent event{label, WindowEventKind::CloseRequested};
    WindowEventControl control;
    for (auto& listener : listeners_) listener(event, control);
    return control.prevent_close;
  }

  static gboolean on_end_signal(gpointer self) {
    static_cast<GtkPlatform*>(self)->exit(0);
    return G_SOURCE_CONTINUE;
  }

  // Has every page seal its local storage and waits until the seal is on disk, so that all the pages
  // stored before it is too (kStorageSealWait at most); then ends the web views, which has WebKit's
  // web process end and its network process write and exit, and waits (kWebHelpersWait in all)
  // until those processes are gone. The main loop runs meanwhile for WebKit's own messages.
  void end_windows() {
    // A start while this copy ends runs as the one copy instead of handing over to this one.
    instance_.reset();
    tray_.reset();
    const auto started = std::chrono::steady_clock::now();
    const auto run_until = [](auto done, std::chrono::steady_clock::time_point deadline) {
      while (!done() && std::chrono::steady_clock::now() < deadline) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(10'000);
      }
    };
    if (const auto storage = windows_ ? windows_->local_storage_dir() : std::nullopt) {
      const std::string seal = new_storage_seal();
      windows_->run_in_pages(storage_seal_script(seal));
      run_until([&] { return storage_holds_seal(*storage, seal); }, started + kStorageSealWait);
    }
    windows_.reset();
    pending_windows_.reset();
    run_until([] { return live_web_helpers(::getpid()).empty(); }, started + kWebHelpersWait);
  }

  GtkOptions options_;
  std::chrono::steady_clock::time_point started_;
  // The windows of the application once it is built: made with the tray, or when the loop starts.
  void make_windows() {
    if (!pending_windows_) return;
    PendingWindows pending = std::move(*pending_windows_);
    pending_windows_.reset();
    windows_ = std::make_unique<WebWindows>(app_, pending.profile, std::move(pending.hooks));
  }

  struct PendingWindows {
    std::optional<std::filesystem::path> profile;
    WebHooks hooks;
  };
  std::optional<PendingWindows> pending_windows_;
  std::unique_ptr<SingleInstance> instance_;
  // Another copy runs in this session and was asked to come forward: this one ends at once.
  bool handed_over_ = false;
  std::function<void()> activation_;
  bool notifications_ = false;
  // The icon's picture for the notifications when the icon theme has no icon of the program.
  OwnedObject<GdkPixbuf> notification_picture_;
  bool intercept_links_ = false;
  std::string identifier_{config::kIdentifier};
  CommandHandler handler_;
  std::function<Result<void>()> setup_hook_;
  std::vector<WindowEventListener> listeners_;
  AppPlan app_;
  std::unique_ptr<WebWindows> windows_;
  std::unique_ptr<StatusNotifier> tray_;
  GMainLoop* loop_ = nullptr;
  int exit_code_ = 0;
  bool exit_requested_ = false;
  std::optional<std::string> loop_error_;
};

}  // namespace

std::unique_ptr<Platform> make_gtk_platform(GtkOptions options) { return std::make_unique<GtkPlatform>(options); }

}  // namespace quorvel::platform::gtk
