#include "platform/gtk/tooltips.hpp"

#include "platform/gtk/owned.hpp"

namespace quorvel::platform::gtk {
namespace {

constexpr const char* kWatchKey = "quorvel-tooltip-watch";
constexpr guint kLookAfterMs = 100;

struct TooltipWatch {
  GtkWidget* view = nullptr;
  guint look = 0;  // the source of the look waiting to run, or 0
};

// The pointer and its place in the view's window, when it is inside the view.
GdkDevice* pointer_inside(GtkWidget* view, double& x, double& y, GdkModifierType& mask) {
  GdkWindow* window = gtk_widget_get_window(view);
  if (window == nullptr || !gtk_widget_get_mapped(view)) return nullptr;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return nullptr;
  // Over the view itself, not over another window above it.
  GdkWindow* under = gdk_device_get_window_at_position(pointer, nullptr, nullptr);
  while (under != nullptr && under != window) under = gdk_window_get_parent(under);
  if (under == nullptr) return nullptr;
  gdk_window_get_device_position_double(window, pointer, &x, &y, &mask);
  const bool inside = x >= 0 && y >= 0 && x < gdk_window_get_width(window) && y < gdk_window_get_height(window);
  return inside ? pointer : nullptr;
}

// A motion of the pointer to where it is: the engine finds the element under it again, and with it
// the tooltip, which it sets (or takes away) on the view.
gboolean look_again(gpointer data) {
  auto& watch = *static_cast<TooltipWatch*>(data);
  watch.look = 0;
  double x = 0, y = 0;
  GdkModifierType mask{};
  GdkDevice* pointer = pointer_inside(watch.view, x, y, mask);
  if (pointer == nullptr || !gtk_widget_get_has_tooltip(watch.view)) return G_SOURCE_REMOVE;
  GdkWindow* window = gtk_widget_get_window(watch.view);
  gint origin_x = 0, origin_y = 0;
  gdk_window_get_origin(window, &origin_x, &origin_y);
  const Owned<GdkEvent, gdk_event_free> held(gdk_event_new(GDK_MOTION_NOTIFY));
  GdkEvent* motion = held.get();
  motion->motion.window = GDK_WINDOW(g_object_ref(window));
  motion->motion.send_event = TRUE;
  motion->motion.time = GDK_CURRENT_TIME;
  motion->motion.x = x;
  motion->motion.y = y;
  motion->motion.x_root = origin_x + x;
  motion->motion.y_root = origin_y + y;
  motion->motion.state = mask;
  gdk_event_set_device(motion, pointer);
  gtk_widget_event(watch.view, motion);
  return G_SOURCE_REMOVE;
}

void ask_for_a_look(TooltipWatch& watch) {
  const bool holds = gtk_widget_get_has_tooltip(watch.view);
  const bool waiting = watch.look != 0;
  // Most frames come without a tooltip: they ask the display nothing about the pointer.
  if (!holds || waiting) return;
  double x = 0, y = 0;
  GdkModifierType mask{};
  const bool inside = pointer_inside(watch.view, x, y, mask) != nullptr;
  if (!tooltip_needs_a_new_look(holds, inside, waiting)) return;
  // A moment after the frame: the page's new content is what the engine finds under the pointer,
  // and the frames of an animation under a tooltip make one look, not one each.
  watch.look = g_timeout_add(kLookAfterMs, look_again, &watch);
}

gboolean on_drawn(GtkWidget*, cairo_t*, gpointer data) {
  ask_for_a_look(*static_cast<TooltipWatch*>(data));
  return FALSE;
}

// Connected swapped: the view comes first, the window last.
gboolean on_window_configured(GtkWidget* view, GdkEvent*, GtkWidget*) {
  if (auto* watch = static_cast<TooltipWatch*>(g_object_get_data(G_OBJECT(view), kWatchKey))) ask_for_a_look(*watch);
  return FALSE;
}

void forget(gpointer data) {
  auto* watch = static_cast<TooltipWatch*>(data);
  if (watch->look != 0) g_source_remove(watch->look);
  delete watch;
}

}  // namespace

bool tooltip_needs_a_new_look(bool holds_tooltip, bool pointer_inside, bool look_waiting) {
  return holds_tooltip && pointer_inside && !look_waiting;
}

void keep_tooltips_to_their_elements(WebKitWebView* view, GtkWindow* window) {
  auto* watch = new TooltipWatch{GTK_WIDGET(view)};
  // The view owns the watch: it goes with the view, and its waiting look with it.
  g_object_set_data_full(G_OBJECT(view), kWatchKey, watch, forget);
  g_signal_connect_after(view, "draw", G_CALLBACK(on_drawn), watch);
  // Resized or moved under the pointer. The handler goes with the view, so it never runs on a watch
  // that is gone.
  g_signal_connect_object(window, "configure-event", G_CALLBACK(on_window_configured), view, G_CONNECT_SWAPPED);
}

}  // namespace quorvel::platform::gtk
