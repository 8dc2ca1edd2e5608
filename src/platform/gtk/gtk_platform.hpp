#pragma once
// The real Linux desktop: GTK 3 windows on the X11 backend, WebKitGTK views, the StatusNotifierItem
// tray, libnotify, libsecret and posix_spawn. Create it on the thread that will run the event loop.
#include <memory>

#include "platform/platform.hpp"

namespace quorvel::platform::gtk {

struct GtkOptions {
  // The program keeps one running copy per session: a later start hands over to the running one
  // (which is asked to come forward) and its loop ends at once with 0, before any window, tray item
  // or background work of its own.
  bool one_running_copy = false;
};

std::unique_ptr<Platform> make_gtk_platform(GtkOptions options = {});

}  // namespace quorvel::platform::gtk
