#pragma once
// Monitors, work areas and the pointer as the back end sees them: GDK speaks logical pixels, the back
// end physical ones; every rectangle and point is scaled by its monitor's factor. Main thread only.
#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "platform/platform.hpp"

namespace quorvel::platform::gtk {

// A logical rectangle in physical pixels at `scale`.
Rect to_physical(const GdkRectangle& logical, double scale);
// A physical point in logical pixels at `scale`.
Point to_logical(Point physical, double scale);

std::vector<Monitor> screen_monitors();
std::optional<Monitor> screen_primary_monitor();
// The monitor that holds most of the window (GDK's choice), or none.
std::optional<Monitor> window_monitor(GtkWindow* window);
// The scale of the monitor that holds the logical point, 1 when none does.
double scale_at_logical(int x, int y);
std::optional<PointF> pointer_position();
bool pointer_left_button_down();
// Moves the window so that, at the given logical size, it stands in the middle of the work area of
// its monitor (the primary one when it is on none).
void centre_in_work_area(GtkWindow* window, gint width, gint height);

}  // namespace quorvel::platform::gtk
