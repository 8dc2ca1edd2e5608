#pragma once
// The application's icon, embedded in the program, as a picture GTK and libnotify take.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/gtk/window_plan.hpp"

namespace quorvel::platform::gtk {

// A new picture of the icon (the caller unrefs it), or null for an icon without pixels.
GdkPixbuf* icon_pixbuf(const IconImage& icon);

}  // namespace quorvel::platform::gtk
