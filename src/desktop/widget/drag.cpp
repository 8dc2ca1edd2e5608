#include "desktop/widget/drag.hpp"

#include "desktop/widget/placement.hpp"

namespace quorvel::widget {
namespace {

Point pointer_coords(platform::PointF pointer) { return {to_coord(pointer.x), to_coord(pointer.y)}; }

}  // namespace

Edge drag_widget_tab(platform::Platform& desktop) {
  if (!desktop.has_window(widget_label)) return Edge::none;
  const std::optional<Point> position = desktop.outer_position(widget_label);
  const std::optional<Size> size = desktop.outer_size(widget_label);
  const std::optional<platform::PointF> start = desktop.cursor_position();
  if (!position || !size || !start) return Edge::none;

  TabDrag drag(*position, *size, pointer_coords(*start));
  for (;;) {
    const std::optional<platform::PointF> pointer = desktop.cursor_position();
    if (!pointer) break;
    const Point cursor = pointer_coords(*pointer);
    const std::optional<std::vector<Monitor>> monitors = desktop.monitors();
    if (!monitors) break;
    std::optional<Rect> area = work_area_at(*monitors, cursor);
    if (!area) area = monitor_work_area(desktop, widget_label);
    if (!area) break;

    const TabDrag::Pass pass = drag.step(cursor, *area, desktop.scale_factor(widget_label).value_or(1.0));
    if (pass.resize) request_size(desktop, widget_label, *pass.resize);
    if (pass.move) desktop.set_position(widget_label, *pass.move);
    if (pass.emit) desktop.emit("widget:edge", edge_json(*pass.emit));

    if (!desktop.left_button_pressed()) break;
    desktop.sleep_for(drag_poll_interval);
  }
  desktop.set_always_on_top(widget_label, true);
  return drag.edge();
}

}  // namespace quorvel::widget
