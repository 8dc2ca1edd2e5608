#include "desktop/widget/geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace quorvel::platform {
void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
void PrintTo(const Size& s, std::ostream* os) { *os << s.width << " x " << s.height; }
}  // namespace quorvel::platform

namespace quorvel::widget {

void PrintTo(Edge e, std::ostream* os) { *os << "\"" << edge_name(e) << "\""; }

namespace {

constexpr auto int32_max = std::numeric_limits<std::int32_t>::max();
constexpr auto int32_min = std::numeric_limits<std::int32_t>::min();

// Two monitors side by side: a 1920 × 1080 one left of the origin with a 40 px bar at its top, and a
// 1280 × 720 primary one at the origin with a 48 px bar at its bottom.
const Monitor left_monitor{.name = "left", .bounds = {-1920, 0, 1920, 1080}, .work_area = {-1920, 40, 1920, 1040}};
const Monitor right_monitor{.name = "primary", .bounds = {0, 0, 1280, 720}, .work_area = {0, 0, 1280, 672}};
const std::vector<Monitor> two_monitors{left_monitor, right_monitor};

TEST(WidgetCoordinates, RealNumbersAreCutTowardZeroAndSaturated) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    std::int32_t coord;
  } cases[] = {
      {1.9, 1},           {-1.9, -1},          {-0.5, 0},           {nan, 0},
      {1e12, int32_max},  {-1e12, int32_min},  {inf, int32_max},    {-inf, int32_min},
      {2147483646.7, 2147483646},              {-2147483648.9, int32_min},
  };
  for (const Case& c : cases) EXPECT_EQ(to_coord(c.value), c.coord) << c.value;

  EXPECT_EQ(saturate(std::int64_t{int32_max} + 1), int32_max);
  EXPECT_EQ(saturate(std::int64_t{int32_min} - 1), int32_min);
}

TEST(WidgetCoordinates, TabSizesInPhysicalPixels) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Edge edge;
    double scale;
    PhysicalSize size;
  } cases[] = {
      {Edge::top, 1.0, {268, 76}},    {Edge::bottom, 2.0, {536, 152}}, {Edge::left, 1.25, {105, 335}},
      {Edge::right, 1.5, {126, 402}}, {Edge::none, 1.0, {268, 76}},    {Edge::top, 1.1, {294, 83}},
      {Edge::left, nan, {0, 0}},
  };
  for (const Case& c : cases) {
    const PhysicalSize got = physical_size(tab_size(c.edge), c.scale);
    EXPECT_EQ(got, c.size) << edge_name(c.edge) << " at " << c.scale << ": " << got.width << " x " << got.height;
  }
  EXPECT_EQ(physical_size(expanded_size, 2.0), (PhysicalSize{600, 1000}));
}

TEST(WidgetGeometry, NearestSideWithItsTieOrder) {
  const Rect area{0, 0, 1000, 800};
  const Rect negative{-1920, -300, 1920, 1080};
  struct Case {
    Rect area;
    Point point;
    Edge edge;
  } cases[] = {
      {area, {100, 100}, Edge::top},      // top and left equally far
      {area, {900, 700}, Edge::bottom},   // bottom and right equally far
      {area, {400, 400}, Edge::top},      // top and bottom equally far
      {area, {100, 400}, Edge::left},
      {area, {950, 400}, Edge::right},
      {area, {500, 790}, Edge::bottom},
      {area, {-50, 400}, Edge::left},     // outside: a negative distance is the smallest
      {negative, {-1900, 0}, Edge::left},
      {negative, {-10, 0}, Edge::right},
      {negative, {-900, -290}, Edge::top},
      {negative, {-900, 770}, Edge::bottom},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nearest_side(c.area, c.point), c.edge) << c.point.x << "," << c.point.y;
  }
}

TEST(WidgetGeometry, SnapPutsTheTabAtTheNearestEdgeCentredOnTheOldCentre) {
  const Rect area = left_monitor.work_area;  // x -1920..0, y 40..1080
  struct Case {
    const char* name;
    Point position;
    Size size;
    double scale;
    Edge edge;
    Point tab;
  } cases[] = {
      {"expanded near the top", {-800, 60}, {300, 500}, 1.0, Edge::top, {-784, 40}},
      {"expanded near the right side", {-310, 400}, {300, 500}, 1.0, Edge::right, {-84, 516}},
      {"tab near the bottom", {-1000, 1000}, {268, 76}, 1.0, Edge::bottom, {-1000, 1004}},
      {"left side at scale 2", {-1900, 500}, {168, 536}, 2.0, Edge::left, {-1920, 500}},
      {"right side at scale 2", {-200, 500}, {168, 536}, 2.0, Edge::right, {-168, 500}},
      {"pushed back from the top-left corner", {-2000, 20}, {200, 60}, 1.0, Edge::top, {-1920, 40}},
      {"pushed back from the bottom-right corner", {-150, 1040}, {268, 76}, 1.0, Edge::bottom, {-268, 1004}},
      {"centre off the area", {500, 500}, {300, 500}, 1.0, Edge::right, {-84, 616}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Edge edge = snap_edge(area, c.position, c.size);
    EXPECT_EQ(edge, c.edge);
    EXPECT_EQ(snap_position(edge, area, c.position, c.size, physical_size(tab_size(edge), c.scale)), c.tab);
  }
}

TEST(WidgetGeometry, TabLongerThanItsSideStaysAtTheAreasStart) {
  const Rect small{100, 200, 200, 150};
  EXPECT_EQ(tab_position(Edge::top, small, {268, 76}, 500), (Point{100, 200}));
  EXPECT_EQ(tab_position(Edge::bottom, small, {268, 76}, -500), (Point{100, 274}));
  EXPECT_EQ(tab_position(Edge::right, small, {84, 268}, 900), (Point{216, 200}));
}

TEST(WidgetGeometry, PlacementNeverOverflows) {
  const Rect huge{int32_max - 10, int32_min, std::numeric_limits<std::uint32_t>::max(), 20};
  EXPECT_EQ(tab_position(Edge::right, huge, {84, 268}, 0), (Point{int32_max, int32_min}));
  EXPECT_EQ(tab_position(Edge::top, huge, {268, 76}, std::int64_t{1} << 40), (Point{int32_max, int32_min}));
  EXPECT_EQ(top_right_position(huge, 300), (Point{int32_max, int32_min + 16}));
  EXPECT_EQ(centre_of({int32_max, 0}, {std::numeric_limits<std::uint32_t>::max(), 0}), (Point{int32_max, 0}));
}

TEST(WidgetGeometry, TopRightPlacement) {
  struct Case {
    Rect area;
    std::uint32_t width;
    Point position;
  } cases[] = {
      {{0, 0, 1280, 672}, 300, {964, 16}},
      {{-1920, 40, 1920, 1040}, 600, {-616, 56}},
      {{0, 0, 1280, 672}, 1300, {0, 16}},  // wider than the area: its left side at the area's left side
      {{0, 0, 1280, 672}, 1270, {0, 16}},
  };
  for (const Case& c : cases) EXPECT_EQ(top_right_position(c.area, c.width), c.position) << c.width;
}

TEST(WidgetGeometry, ExpandedWidgetReplacesTheTab) {
  const Rect area = right_monitor.work_area;  // 0..1280 × 0..672
  struct Case {
    const char* name;
    Point tab;
    Size tab_size;
    PhysicalSize expanded;
    Point position;
  } cases[] = {
      {"centred on the tab, top kept", {500, 100}, {268, 76}, {300, 500}, {484, 100}},
      {"held inside on the right", {1196, 100}, {84, 268}, {300, 500}, {980, 100}},
      {"held inside at the bottom", {500, 596}, {268, 76}, {300, 500}, {484, 172}},
      {"held inside on the left", {0, 300}, {84, 268}, {300, 500}, {0, 172}},
      {"above the area", {500, -20}, {268, 76}, {300, 500}, {484, 0}},
      {"scale 2 taller than the area", {500, 100}, {536, 152}, {600, 1000}, {468, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(expanded_position(area, c.tab, c.tab_size, c.expanded), c.position);
  }
}

TEST(WidgetMonitors, WorkAreaUnderAPointAndOnScreenTest) {
  struct Case {
    Point point;
    std::optional<Rect> area;
    bool on_screen;
  } cases[] = {
      {{-1, 500}, left_monitor.work_area, true},
      {{0, 500}, right_monitor.work_area, true},   // right side of the left monitor is outside it
      {{-1920, 0}, left_monitor.work_area, false},  // under the top bar: bounds hold it, the work area not
      {{100, 700}, right_monitor.work_area, false},
      {{100, 900}, std::nullopt, false},             // in the gap below the smaller monitor
      {{-1921, 500}, std::nullopt, false},
      {{1280, 10}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
    EXPECT_EQ(work_area_at(two_monitors, c.point), c.area);
    EXPECT_EQ(on_any_work_area(two_monitors, c.point), c.on_screen);
  }
  // A monitor that was unplugged: the widget's old centre lies on none of those left.
  EXPECT_FALSE(on_any_work_area({right_monitor}, {-900, 500}));
  EXPECT_FALSE(on_any_work_area({}, {0, 0}));
}

// One drag, pass by pass: what each pass asks for.
struct DragPass {
  Point cursor;
  Rect area;
  double scale;
  std::optional<Size> resize;
  std::optional<Point> move;
  std::optional<Edge> emit;
};

void run_drag(TabDrag drag, const std::vector<DragPass>& passes) {
  int n = 0;
  for (const DragPass& p : passes) {
    SCOPED_TRACE(testing::Message() << "pass " << n++);
    const TabDrag::Pass got = drag.step(p.cursor, p.area, p.scale);
    EXPECT_EQ(got.resize, p.resize);
    EXPECT_EQ(got.move, p.move);
    EXPECT_EQ(got.emit, p.emit);
  }
}

const Rect screen{0, 0, 1920, 1080};
const Size top_tab{268, 76};
const Size side_tab{84, 268};

TEST(WidgetDrag, LeavesTheTopForTheLeftOnlyPastTheHysteresis) {
  // The tab sits at the top at x 800 and is grabbed 100 px from its left side.
  run_drag(TabDrag({800, 0}, top_tab, {900, 30}),
           {
               {{900, 30}, screen, 1.0, {}, {}, Edge::top},    // unmoved: only the first edge event
               {{900, 30}, screen, 1.0, {}, {}, {}},           // unmoved mouse: nothing at all
               {{600, 40}, screen, 1.0, {}, Point{500, 0}, {}},
               {{60, 100}, screen, 1.0, {}, Point{0, 0}, {}},  // left 60 + 48 is not below top 100
               {{52, 100}, screen, 1.0, {}, {}, {}},           // 52 + 48 == 100: still the top
               {{51, 100}, screen, 1.0, side_tab, {}, Edge::left},  // resized; (0, 100 - 134) clamps to (0, 0)
               {{30, 500}, screen, 1.0, {}, Point{0, 366}, {}},     // centred on the cursor: grab H / 2
               {{30, 300}, screen, 1.0, {}, Point{0, 166}, {}},     // not resized again
               {{30, 1070}, screen, 1.0, {}, Point{0, 812}, {}},    // bottom is nearer, but not by 48; held inside
           });
}

TEST(WidgetDrag, ChangesSidesAcrossMonitorsAndScales) {
  // A side tab at scale 2 on the right of the primary monitor, grabbed by its y.
  const Rect primary = right_monitor.work_area;
  const Rect left = left_monitor.work_area;
  run_drag(TabDrag({1112, 100}, {168, 536}, {1200, 150}),
           {
               {{1200, 150}, primary, 2.0, {}, {}, Edge::right},             // grab offset 50 kept
               {{1250, 400}, primary, 2.0, {}, Point{1112, 136}, {}},        // along the right side, held inside
               {{700, 20}, primary, 2.0, top_tab, Point{432, 0}, Edge::top},  // to the top: W / 2 = 268
               {{-300, 50}, left, 1.0, {}, Point{-568, 40}, {}},             // other monitor and scale, same grab
               {{-300, 1000}, left, 1.0, {}, Point{-568, 1004}, Edge::bottom},
               {{-1900, 1000}, left, 1.0, side_tab, Point{-1920, 812}, Edge::left},
           });
}

TEST(WidgetDrag, ExpandedWidgetBecomesATabOnTheFirstPass) {
  // A 300 × 500 widget counts as vertical, so a first pass at the top resizes it; a first pass at a
  // side does not.
  run_drag(TabDrag({1000, 200}, {300, 500}, {1100, 210}),
           {{{1100, 210}, {0, 0, 1920, 1080}, 1.0, top_tab, Point{966, 0}, Edge::top}});
  run_drag(TabDrag({1600, 200}, {300, 500}, {1900, 400}),
           {{{1900, 400}, screen, 1.0, {}, Point{1836, 200}, Edge::right}});
}

}  // namespace
}  // namespace quorvel::widget
