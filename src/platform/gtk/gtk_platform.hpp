#pragma once
// The real Linux desktop: GTK 3 windows on the X11 backend, WebKitGTK views, the StatusNotifierItem
// tray, libnotify, libsecret and posix_spawn. Create it on the thread that will run the event loop.
#include <memory>

#include "platform/platform.hpp"

namespace quorvel::platform::gtk {

std::unique_ptr<Platform> make_gtk_platform();

}  // namespace quorvel::platform::gtk
