#pragma once
// The widget's geometry as plain functions: which edge of a work area is nearest, where the tab or the
// expanded widget goes, and one pass of the tab drag. Positions are physical screen pixels (signed
// 32-bit), widths and heights unsigned 32-bit; every sum is taken in 64 bits and saturated back.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace quorvel::widget {

using platform::Monitor;
using platform::Point;
using platform::Rect;
using platform::Size;

enum class Edge { none, top, bottom, left, right };

// "top", "bottom", "left", "right", or "" for none.
std::string_view edge_name(Edge edge);
inline bool is_vertical(Edge edge) { return edge == Edge::left || edge == Edge::right; }

inline constexpr Size expanded_size{300, 500};
inline constexpr std::int32_t top_right_margin = 16;
inline constexpr std::int64_t edge_hysteresis = 48;

// The tab's logical size at an edge: 268 × 76 at the top and bottom (and for none), 84 × 268 at the sides.
Size tab_size(Edge edge);

// A real number as a coordinate: cut toward zero, saturated to the signed 32-bit range, NaN as 0.
std::int32_t to_coord(double value);
std::int32_t saturate(std::int64_t value);

// A logical size in physical pixels at the given scale factor, each side cut toward zero.
struct PhysicalSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};
PhysicalSize physical_size(Size logical, double scale);

// Half-open containment: the right and bottom sides are outside.
bool contains(const Rect& rect, Point point);

// The centre of a window at `position` with `size`, halves cut toward zero.
Point centre_of(Point position, Size size);

// The side of `area` nearest to `point`; ties go to top, then bottom, left, right.
Edge nearest_side(const Rect& area, Point point);
std::int64_t distance_to_side(const Rect& area, Point point, Edge edge);

// The tab of physical size `tab` at `edge` of `area`: pinned to that side, and along it at `along`
// (the wanted left side for top and bottom, the wanted top side for left and right), kept in the area.
Point tab_position(Edge edge, const Rect& area, PhysicalSize tab, std::int64_t along);

// `value` clamped to [low, max(high, low)].
std::int64_t clamp_into(std::int64_t value, std::int64_t low, std::int64_t high);

// Where the expanded widget goes at the top right of `area`: 16 px from the top and right sides, but
// never left of the area's left side.
Point top_right_position(const Rect& area, std::uint32_t outer_width);

// Where the expanded widget of physical size `expanded` goes when it replaces the tab at
// (`old_position`, `old_size`): centred horizontally on the tab, its top at the tab's top, inside `area`.
Point expanded_position(const Rect& area, Point old_position, Size old_size, PhysicalSize expanded);

// The nearest-edge snap of a window: the edge, and the position of its tab once the tab's physical
// size is known.
Edge snap_edge(const Rect& area, Point position, Size size);
Point snap_position(Edge edge, const Rect& area, Point position, Size size, PhysicalSize tab);

// The work area of the first monitor whose full bounds hold `point`.
std::optional<Rect> work_area_at(const std::vector<Monitor>& monitors, Point point);
// Whether any monitor's work area holds `point`.
bool on_any_work_area(const std::vector<Monitor>& monitors, Point point);

// One drag of the widget tab, pass by pass. The caller reads the cursor, the area and the scale for
// each pass and carries out what the pass asks for, in the order resize, move, emit.
class TabDrag {
 public:
  // The widget at `position` with `size` when the drag starts, with the cursor at `cursor`.
  TabDrag(Point position, Size size, Point cursor);

  struct Pass {
    std::optional<Size> resize;  // logical
    std::optional<Point> move;   // physical
    std::optional<Edge> emit;
  };
  Pass step(Point cursor, const Rect& area, double scale);

  Edge edge() const { return current_; }

 private:
  Edge current_ = Edge::none;
  Edge emitted_ = Edge::none;
  Point last_position_;
  bool vertical_;
  std::int64_t grab_;
};

}  // namespace quorvel::widget
