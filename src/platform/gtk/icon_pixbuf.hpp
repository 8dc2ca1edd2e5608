#pragma once
// The application's icon, embedded in the program, as a picture GTK and libnotify take.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/gtk/owned.hpp"
#include "platform/gtk/window_plan.hpp"

namespace quorvel::platform::gtk {

// A new picture of the icon, or null for an icon without pixels.
OwnedObject<GdkPixbuf> icon_pixbuf(const IconImage& icon);

}  // namespace quorvel::platform::gtk
