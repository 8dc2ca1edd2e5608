/*
 * Turns the widget between its edge tab and its expanded form by reading the window's position,
 * size and work area, handing them to the geometry functions, and sending the result back as size
 * and position requests. Since a resize may take effect later, positions are worked out from the
 * size asked for, converted at the window's scale, or at 1.0 when that is unreadable. Size
 * requests are in logical pixels, positions in physical ones.
 */
#include "desktop/widget/placement.hpp"

#include <algorithm>

namespace quorvel::widget {

std::optional<Rect> monitor_work_area(platform::Platform& p, const std::string& label) {
  if (auto monitor = p.current_monitor(label)) return monitor->work_area;
  if (auto primary = p.primary_monitor()) return primary->work_area;
  return std::nullopt;
}

void request_size(platform::Platform& p, const std::string& label, Size logical) {
  p.set_size(label, platform::LogicalSize{static_cast<double>(logical.width), static_cast<double>(logical.height)});
}

std::string edge_json(Edge edge) { return "\"" + std::string(edge_name(edge)) + "\""; }

void place_top_right(platform::Platform& p, const std::string& label, std::optional<Size> requested) {
  const std::optional<Rect> area = monitor_work_area(p, label);
  if (!area) return;
  std::optional<std::uint32_t> width;
  if (requested) {
    const PhysicalSize physical = physical_size(*requested, p.scale_factor(label).value_or(1.0));
    // A negative width would wrap to a huge unsigned value, so it counts as 0.
    width = static_cast<std::uint32_t>(std::max(physical.width, 0));
  } else if (auto size = p.outer_size(label)) {
    width = size->width;
  }
  if (!width) return;
  p.set_position(label, top_right_position(*area, *width));
}

Edge nearest_edge(platform::Platform& p, const std::string& label) {
  const std::optional<Point> position = p.outer_position(label);
  const std::optional<Size> size = p.outer_size(label);
  const std::optional<Rect> area = monitor_work_area(p, label);
  if (!position || !size || !area) {
    request_size(p, label, tab_size(Edge::top));
    return Edge::top;
  }
  const Edge edge = snap_edge(*area, *position, *size);
  request_size(p, label, tab_size(edge));
  // The tab's physical size comes from the size asked for, as outer_size may still give the old
  // one; `size` stays the old one because it belongs with `position`.
  const PhysicalSize tab = physical_size(tab_size(edge), p.scale_factor(label).value_or(1.0));
  p.set_position(label, snap_position(edge, *area, *position, *size, tab));
  p.set_always_on_top(label, true);
  return edge;
}

void expand_widget(platform::Platform& p, const std::string& label) {
  // Read before the resize is asked for, so that position and size both describe the tab whose
  // centre the widget takes over.
  const std::optional<Point> position = p.outer_position(label);
  const std::optional<Size> size = p.outer_size(label);
  request_size(p, label, expanded_size);
  const std::optional<Rect> area = monitor_work_area(p, label);
  if (area && position && size) {
    const PhysicalSize expanded = physical_size(expanded_size, p.scale_factor(label).value_or(1.0));
    p.set_position(label, expanded_position(*area, *position, *size, expanded));
  } else {
    place_top_right(p, label, expanded_size);
  }
  p.set_always_on_top(label, true);
}

}  // namespace quorvel::widget
