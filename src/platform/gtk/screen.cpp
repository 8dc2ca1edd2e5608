/*
 * Reads monitors, their work areas and the pointer from GDK and turns logical pixels into the
 * physical ones the rest of the program uses. Both conversions multiply or divide by one monitor's
 * scale factor, so callers must pair a coordinate with the factor of the monitor it belongs to.
 * The monitor queries end in one shared step that fills a Monitor, and they report a missing
 * display or monitor as an empty result. Centring is the exception: it stays in logical pixels
 * throughout, because GTK moves windows in those.
 */
#include "platform/gtk/screen.hpp"

#include <cmath>

namespace quorvel::platform::gtk {
namespace {

// Zero and negative sizes become 0, since converting a negative number to the unsigned result
// would wrap to a huge length.
std::uint32_t length(double value) { return value <= 0 ? 0 : static_cast<std::uint32_t>(std::lround(value)); }

// Both rectangles are scaled by this monitor's own factor, also stored in the result, so a caller
// can convert back with to_logical. GDK may have no model name, and a null must not reach the
// string.
Monitor describe(GdkMonitor* monitor) {
  Monitor out;
  const char* model = gdk_monitor_get_model(monitor);
  out.name = model != nullptr ? model : "";
  out.scale_factor = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle bounds{};
  gdk_monitor_get_geometry(monitor, &bounds);
  GdkRectangle work{};
  gdk_monitor_get_workarea(monitor, &work);
  out.bounds = to_physical(bounds, out.scale_factor);
  out.work_area = to_physical(work, out.scale_factor);
  return out;
}

GdkDevice* pointer_device() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  return seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
}

}  // namespace

// Each field is rounded on its own, halves away from zero: at scale 1.5, x = -5 gives -8 and width
// 11 gives 17.
Rect to_physical(const GdkRectangle& logical, double scale) {
  return Rect{static_cast<std::int32_t>(std::lround(logical.x * scale)),
              static_cast<std::int32_t>(std::lround(logical.y * scale)), length(logical.width * scale),
              length(logical.height * scale)};
}

Point to_logical(Point physical, double scale) {
  // A scale that is not positive counts as 1, which keeps the divisions below from dividing by
  // zero or flipping signs.
  if (scale <= 0) scale = 1;
  return Point{static_cast<std::int32_t>(std::lround(physical.x / scale)),
               static_cast<std::int32_t>(std::lround(physical.y / scale))};
}

std::vector<Monitor> screen_monitors() {
  std::vector<Monitor> out;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return out;
  int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) out.push_back(describe(monitor));
  }
  return out;
}

std::optional<Monitor> screen_primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // A display need not name a primary monitor; the first one listed then stands in for it.
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return std::nullopt;
  return describe(monitor);
}

std::optional<Monitor> window_monitor(GtkWindow* window) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || window == nullptr) return std::nullopt;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  GdkMonitor* monitor = nullptr;
  if (gdk_window != nullptr) {
    monitor = gdk_display_get_monitor_at_window(display, gdk_window);
  } else {
    // Before the window is realized it has no GdkWindow, so the monitor is found from the position
    // GTK holds for it.
    gint x = 0;
    gint y = 0;
    gtk_window_get_position(window, &x, &y);
    monitor = gdk_display_get_monitor_at_point(display, x, y);
  }
  if (monitor == nullptr) return std::nullopt;
  return describe(monitor);
}

double scale_at_logical(int x, int y) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display != nullptr ? gdk_display_get_monitor_at_point(display, x, y) : nullptr;
  return monitor != nullptr ? gdk_monitor_get_scale_factor(monitor) : 1.0;
}

std::optional<PointF> pointer_position() {
  GdkDevice* pointer = pointer_device();
  if (pointer == nullptr) return std::nullopt;
  gdouble x = 0;
  gdouble y = 0;
  gdk_device_get_position_double(pointer, nullptr, &x, &y);
  // The whole-number cast serves only to find the monitor. The position keeps its fraction: 10.5
  // at scale 2 gives 21.
  double scale = scale_at_logical(static_cast<int>(x), static_cast<int>(y));
  return PointF{x * scale, y * scale};
}

bool pointer_left_button_down() {
  GdkDevice* pointer = pointer_device();
  GdkWindow* root = gdk_get_default_root_window();
  if (pointer == nullptr || root == nullptr) return false;
  GdkModifierType mask{};
  gdk_window_get_device_position(root, pointer, nullptr, nullptr, &mask);
  return (mask & GDK_BUTTON1_MASK) != 0;
}

void centre_in_work_area(GtkWindow* window, gint width, gint height) {
  GdkDisplay* display = gdk_display_get_default();
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  GdkMonitor* monitor = gdk_window != nullptr ? gdk_display_get_monitor_at_window(display, gdk_window) : nullptr;
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  // Half the space left over goes on each side: an 800 wide window in an area 1920 wide starting
  // at 0 lands at x = 560. A window larger than the area gets a negative offset and overhangs on
  // both sides.
  gtk_window_move(window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

}  // namespace quorvel::platform::gtk
