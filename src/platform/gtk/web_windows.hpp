#pragma once
// The application's windows: one GTK window with one WebKit view per label, all views in one web
// process and one persistent profile, the page served from our own scheme, and the bridge that carries
// commands from the pages and events to them. A window the plan names among those whose pages load
// when shown holds no page until it is first shown. Main thread only.
#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/window_plan.hpp"
#include "platform/platform.hpp"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace quorvel::platform::gtk {

struct WebHooks {
  // A command from one of our pages; the hook answers through the responder (now or later).
  std::function<void(CommandCall)> on_command;
  // A close request; returns true when the window is to stay (it is then neither closed nor destroyed).
  std::function<bool(const std::string& label)> on_close_request;
  // The page's standard notification object; none while notifications are not registered.
  std::function<void(const std::string& title, const std::string& body)> on_notification;
  // Opens a link with the system's handler; none while clicked links are not intercepted.
  std::function<void(const std::string& uri)> open_external;
};

class WebWindows {
 public:
  // `profile_dir` holds the shared web profile (local storage and caches); none keeps it in memory.
  WebWindows(const AppPlan& app, std::optional<std::filesystem::path> profile_dir, WebHooks hooks);
  ~WebWindows();
  WebWindows(const WebWindows&) = delete;
  WebWindows& operator=(const WebWindows&) = delete;

  GtkWindow* find(const std::string& label) const;
  const WindowPlan* spec(const std::string& label) const;
  std::vector<std::string> labels() const;

  // Sends the event to every view. A view whose page is loading, or not loaded yet, gets it once the
  // page's document is there, after what was sent before; the page keeps it until it listens (see
  // event_script).
  void emit(const std::string& event, const std::string& payload_json);

  // Runs the script in the page of every view that has one, after whatever the page runs already.
  void run_in_pages(const std::string& script);

  // The folder of the pages' local storage on disk; none when the profile is kept in memory.
  std::optional<std::filesystem::path> local_storage_dir() const;

  // Hides the window; one that is not centred on each show comes back where it stood.
  void hide(const std::string& label);

  // Sets the inner size in logical pixels, also of windows the user cannot resize.
  void set_size(const std::string& label, double width, double height);

  // Loads again the page of every view whose load was dropped before it began: such a view has no
  // address at all, not even the one it was asked to load, and would stay blank. Answers whether a
  // view asked for its page is still without it or has not finished a first load; while one is, the
  // views are looked at again each second. (A view whose page waits for its window's show is not
  // looked at until then.)
  bool load_dropped_pages();
  void watch_for_dropped_pages();

  const WebHooks& hooks() const { return hooks_; }
  const config::Capability& capability() const { return capability_; }
  bool notifications_enabled() const { return static_cast<bool>(hooks_.on_notification); }

  struct Window;

 private:
  void create_window(const WindowPlan& spec, const AppPlan& app);

  WebHooks hooks_;
  AssetLookup assets_;
  config::Capability capability_;
  std::optional<std::filesystem::path> profile_dir_;
  WebKitWebContext* context_ = nullptr;
  WebKitWebView* first_view_ = nullptr;
  std::vector<std::unique_ptr<Window>> windows_;
  guint dropped_page_watch_ = 0;
};

}  // namespace quorvel::platform::gtk
