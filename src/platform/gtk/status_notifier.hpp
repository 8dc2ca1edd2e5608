#pragma once
// The tray icon: a StatusNotifierItem of our own on the session bus, with its menu exported as
// com.canonical.dbusmenu for hosts that show only that, and a GTK menu popped up when the host asks
// for the context menu. Without a tray host the item stays exported and registers as soon as a
// StatusNotifierWatcher appears; a desktop that shows no watcher in time gets one left click of the
// icon in its place, so that the application is never out of reach. Main thread only.
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/window_plan.hpp"
#include "platform/platform.hpp"

namespace quorvel::platform::gtk {

inline constexpr const char* kItemPath = "/StatusNotifierItem";
inline constexpr const char* kMenuPath = "/MenuBar";

class StatusNotifier {
 public:
  // Exports the item and its menu; the error text when the session bus cannot be reached. When no
  // StatusNotifierWatcher has been seen on the bus `click_without_host` from now, the icon's handler
  // gets one left click (press and release), as a host would send it, provided `out_of_reach` (when
  // given) says the application has nothing on the screen then: a window already showing is how
  // the user reaches it, and a click would only disturb what they are doing in it.
  static Result<std::unique_ptr<StatusNotifier>> create(
      TraySpec spec, const IconImage& icon, std::optional<std::chrono::milliseconds> click_without_host = std::nullopt,
      std::function<bool()> out_of_reach = {});
  ~StatusNotifier();
  StatusNotifier(const StatusNotifier&) = delete;
  StatusNotifier& operator=(const StatusNotifier&) = delete;

  const std::string& bus_name() const { return bus_name_; }
  // Sends what is queued on the bus, so that a reply is not lost when the process ends right after.
  void flush();

  // D-Bus entry points (public for the C callbacks).
  void method_call(const std::string& object_path, const std::string& interface, const std::string& method,
                   GVariant* parameters, GDBusMethodInvocation* invocation);
  GVariant* get_property(const std::string& object_path, const std::string& name);
  void watcher_appeared();
  // The wait for a watcher is over: a left click when none was seen and nothing is on the screen.
  void host_wait_over();
  // Runs the menu handler for the menu entry `entry` (1..n).
  void activate_item(int entry);

 private:
  StatusNotifier(TraySpec spec, const IconImage& icon, GDBusConnection* connection);
  void popup_menu(int x, int y);
  void left_click();

  TraySpec spec_;
  std::vector<std::uint8_t> argb_;  // the icon in network byte order, as the item's pixmap carries it
  int icon_size_ = 0;
  GDBusConnection* connection_ = nullptr;
  std::string bus_name_;
  guint item_registration_ = 0;
  guint menu_registration_ = 0;
  guint name_owner_ = 0;
  guint watcher_watch_ = 0;
  bool watcher_seen_ = false;
  guint host_wait_ = 0;  // the pending timeout of the wait for a watcher
  std::function<bool()> out_of_reach_;
  GtkWidget* popup_ = nullptr;
};

// The menu's layout as com.canonical.dbusmenu returns it: root id 0, the items 1..n in order.
GVariant* dbus_menu_layout(const std::vector<TrayMenuItem>& items, int revision);
// The item id text of a menu entry id, or "" when there is none.
std::string dbus_menu_item_id(const std::vector<TrayMenuItem>& items, int entry);

}  // namespace quorvel::platform::gtk
