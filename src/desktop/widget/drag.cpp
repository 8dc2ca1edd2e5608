/*
 * Runs the tab drag and the snap as polling loops over the platform. In a drag, TabDrag decides
 * and this code carries the decisions out: it reads pointer, work area and scale, then applies
 * resize, move and edge event in that order.
 */
#include "desktop/widget/drag.hpp"

#include "desktop/app.hpp"
#include "desktop/events.hpp"
#include "desktop/widget/placement.hpp"

namespace quorvel::widget {
namespace {

Point pointer_coords(platform::PointF pointer) { return {to_coord(pointer.x), to_coord(pointer.y)}; }

}  // namespace

Edge drag_widget_tab(platform::Platform& p) {
  if (!p.has_window(widget_label)) return Edge::none;
  const std::optional<Point> position = p.outer_position(widget_label);
  const std::optional<Size> size = p.outer_size(widget_label);
  const std::optional<platform::PointF> start = p.cursor_position();
  if (!position || !size || !start) return Edge::none;

  TabDrag drag(*position, *size, pointer_coords(*start));
  std::optional<Point> asked;  // the last move asked for
  int polls_off = 0;           // polls since then with the window elsewhere
  for (;;) {
    const std::optional<platform::PointF> pointer = p.cursor_position();
    if (!pointer) break;
    const Point cursor = pointer_coords(*pointer);
    const std::optional<std::vector<Monitor>> monitors = p.monitors();
    if (!monitors) break;
    // The monitor under the pointer supplies the area, so the tab can change monitors; a pointer
    // outside them all falls back to the widget's own monitor.
    std::optional<Rect> area = work_area_at(*monitors, cursor);
    if (!area) area = monitor_work_area(p, widget_label);
    if (!area) break;

    const TabDrag::Pass pass = drag.step(cursor, *area, p.scale_factor(widget_label).value_or(1.0));
    if (pass.resize) request_size(p, widget_label, *pass.resize);
    if (pass.move) {
      p.set_position(widget_label, *pass.move);
      asked = pass.move;
      // The count runs from the last request, and a position that cannot be read counts as
      // elsewhere. Twelve polls of 8 ms make a retry after roughly 96 ms.
      polls_off = 0;
    } else if (asked && p.outer_position(widget_label) != asked && ++polls_off >= drag_move_retry_polls) {
      p.set_position(widget_label, *asked);
      polls_off = 0;
    }
    if (pass.emit) desktop::events::emit(p, desktop::events::kWidgetEdge, edge_json(*pass.emit));

    // Tested after the pass, so the pointer's position at the release is still applied.
    if (!p.left_button_pressed()) break;
    p.sleep_for(drag_poll_interval);
  }
  // Failed reads inside the loop also end up here; if no pass was made, the edge is still none.
  p.set_always_on_top(widget_label, true);
  return drag.edge();
}

Edge snap_widget(desktop::App& app) {
  auto& p = app.platform;
  for (std::chrono::milliseconds waited{0}; waited < snap_longest_wait && p.left_button_pressed();
       waited += snap_wait_step) {
    p.sleep_for(snap_wait_step);
  }
  // Read after the wait, since the widget may have been expanded in the meantime.
  const bool collapsed = app.reminder.with([](desktop::ReminderState& s) { return s.widget_collapsed; });
  if (!collapsed || !p.has_window(widget_label)) return Edge::none;
  return nearest_edge(p, widget_label);
}

}  // namespace quorvel::widget
