/*
 * Works out widget positions by arithmetic alone, without touching a window. A drag pass and a
 * snap share one path: nearest_side picks the edge, physical_size or the caller gives the tab's
 * size, and tab_position pins the tab there. Only TabDrag keeps state, which it uses to hold on to
 * an edge and to ask for changes just once.
 */
#include "desktop/widget/geometry.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace quorvel::widget {
namespace {

constexpr std::int64_t int32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t int32_max = std::numeric_limits<std::int32_t>::max();

// Widened before the addition, because a signed plus an unsigned 32-bit value would be unsigned: x
// -1920 with width 1000 has to give -920.
std::int64_t right_of(const Rect& r) { return std::int64_t{r.x} + r.width; }
std::int64_t bottom_of(const Rect& r) { return std::int64_t{r.y} + r.height; }

}  // namespace

std::string_view edge_name(Edge edge) {
  switch (edge) {
    case Edge::top: return "top";
    case Edge::bottom: return "bottom";
    case Edge::left: return "left";
    case Edge::right: return "right";
    case Edge::none: break;
  }
  return "";
}

Size tab_size(Edge edge) { return is_vertical(edge) ? Size{84, 268} : Size{268, 76}; }

std::int32_t saturate(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp(value, int32_min, int32_max));
}

// Converting a double outside the target range is undefined, so the limits are tested before the
// cast. NaN fails every comparison and needs its own test.
std::int32_t to_coord(double value) {
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(int32_min)) return static_cast<std::int32_t>(int32_min);
  if (value >= static_cast<double>(int32_max)) return static_cast<std::int32_t>(int32_max);
  return static_cast<std::int32_t>(std::trunc(value));
}

// For example, 268 × 76 at scale 1.1 gives 294 × 83.
PhysicalSize physical_size(Size logical, double scale) {
  return {to_coord(logical.width * scale), to_coord(logical.height * scale)};
}

// A point on the line shared by two adjoining monitors belongs to one of them: with x 0 and width
// 1920, 1919 is inside and 1920 is not.
bool contains(const Rect& rect, Point point) {
  return point.x >= rect.x && point.x < right_of(rect) && point.y >= rect.y && point.y < bottom_of(rect);
}

Point centre_of(Point position, Size size) {
  return {saturate(std::int64_t{position.x} + size.width / 2), saturate(std::int64_t{position.y} + size.height / 2)};
}

// Negative when the point lies beyond that side, which makes the side win in nearest_side. This
// happens when the cursor is on a monitor but outside its work area.
std::int64_t distance_to_side(const Rect& area, Point point, Edge edge) {
  switch (edge) {
    case Edge::top: return std::int64_t{point.y} - area.y;
    case Edge::bottom: return bottom_of(area) - point.y;
    case Edge::left: return std::int64_t{point.x} - area.x;
    case Edge::right: return right_of(area) - point.x;
    case Edge::none: break;
  }
  return 0;
}

Edge nearest_side(const Rect& area, Point point) {
  constexpr std::array order{Edge::top, Edge::bottom, Edge::left, Edge::right};
  Edge best = order[0];
  for (Edge edge : order) {
    // The strict comparison keeps the earlier edge on a tie: 100 px from both top and left gives
    // top.
    if (distance_to_side(area, point, edge) < distance_to_side(area, point, best)) best = edge;
  }
  return best;
}

std::int64_t clamp_into(std::int64_t value, std::int64_t low, std::int64_t high) {
  // std::clamp needs low <= high, which fails when a window is larger than its area. A 268 px tab
  // in a 200 px area at 0 has high -68 and ends up at 0.
  return std::clamp(value, low, std::max(high, low));
}

Point tab_position(Edge edge, const Rect& area, PhysicalSize tab, std::int64_t along) {
  // The largest left and top coordinates at which the tab still fits. In a 1920 × 1080 area at the
  // origin, an 84 × 268 tab on the right side gets x 1836 and a y of at most 812.
  const std::int64_t last_x = right_of(area) - tab.width;
  const std::int64_t last_y = bottom_of(area) - tab.height;
  switch (edge) {
    case Edge::left: return {area.x, saturate(clamp_into(along, area.y, last_y))};
    case Edge::right: return {saturate(last_x), saturate(clamp_into(along, area.y, last_y))};
    case Edge::bottom: return {saturate(clamp_into(along, area.x, last_x)), saturate(last_y)};
    case Edge::top:
    case Edge::none: break;
  }
  return {saturate(clamp_into(along, area.x, last_x)), area.y};
}

Point top_right_position(const Rect& area, std::uint32_t outer_width) {
  // In a 1920 px wide area at 0, a 300 px window goes to x 1604.
  const std::int64_t x = right_of(area) - outer_width - top_right_margin;
  return {saturate(std::max<std::int64_t>(x, area.x)), saturate(std::int64_t{area.y} + top_right_margin)};
}

Point expanded_position(const Rect& area, Point old_position, Size old_size, PhysicalSize expanded) {
  // Lines up the two centres: a tab at x 800, 268 wide, has its centre at 934, so a 300 px widget
  // starts at 784 before the clamp.
  const std::int64_t left = std::int64_t{old_position.x} + old_size.width / 2 - expanded.width / 2;
  return {saturate(clamp_into(left, area.x, right_of(area) - expanded.width)),
          saturate(clamp_into(old_position.y, area.y, bottom_of(area) - expanded.height))};
}

Edge snap_edge(const Rect& area, Point position, Size size) {
  return nearest_side(area, centre_of(position, size));
}

Point snap_position(Edge edge, const Rect& area, Point position, Size size, PhysicalSize tab) {
  const Point c = centre_of(position, size);
  // Turns the window's centre into the tab's start: a centre at y 650 and a tab 268 high give 516.
  const std::int64_t along = is_vertical(edge) ? std::int64_t{c.y} - tab.height / 2 : std::int64_t{c.x} - tab.width / 2;
  return tab_position(edge, area, tab, along);
}

std::optional<Rect> work_area_at(const std::vector<Monitor>& monitors, Point point) {
  for (const Monitor& m : monitors) {
    // Tests the full bounds but returns the work area, so a point over a reserved strip still
    // finds its monitor.
    if (contains(m.bounds, point)) return m.work_area;
  }
  return std::nullopt;
}

bool on_any_work_area(const std::vector<Monitor>& monitors, Point point) {
  return std::any_of(monitors.begin(), monitors.end(), [&](const Monitor& m) { return contains(m.work_area, point); });
}

// The grab is the cursor's offset from the window's start along its longer side; a square window
// counts as horizontal in both initialisers.
TabDrag::TabDrag(Point position, Size size, Point cursor)
    : last_position_(position),
      vertical_(size.width < size.height),
      grab_(size.width >= size.height ? std::int64_t{cursor.x} - position.x : std::int64_t{cursor.y} - position.y) {}

TabDrag::Pass TabDrag::step(Point cursor, const Rect& area, double scale) {
  Pass pass;
  const Edge candidate = nearest_side(area, cursor);
  // The first pass takes the nearest edge outright. Later a new edge must be nearer by more than
  // edge_hysteresis: with the current edge 100 px away, 51 px switches and 52 px does not, which
  // stops flicker near corners.
  if (current_ == Edge::none) {
    current_ = candidate;
  } else if (candidate != current_ &&
             distance_to_side(area, cursor, candidate) + edge_hysteresis < distance_to_side(area, cursor, current_)) {
    current_ = candidate;
  }

  const PhysicalSize tab = physical_size(tab_size(current_), scale);
  const bool vertical = is_vertical(current_);
  // The old grab was measured along the other axis, so the tab is centred on the cursor instead.
  // The resize is logical, while the grab is in physical pixels.
  if (vertical != vertical_) {
    pass.resize = tab_size(current_);
    grab_ = vertical ? tab.height / 2 : tab.width / 2;
  }
  vertical_ = vertical;

  const std::int64_t along = vertical ? std::int64_t{cursor.y} - grab_ : std::int64_t{cursor.x} - grab_;
  const Point position = tab_position(current_, area, tab, along);
  // The first comparison is with the position at the start of the drag, so a tab already in place,
  // or a pointer at rest, asks for no move.
  if (position != last_position_) {
    pass.move = position;
    last_position_ = position;
  }
  if (current_ != emitted_) {
    pass.emit = current_;
    emitted_ = current_;
  }
  return pass;
}

}  // namespace quorvel::widget
