/*
 * Checks where the widget is put and how it follows a drag, on a fake desktop with two monitors.
 * Tests add a widget window with chosen geometry, call a placement or drag function, and compare
 * the answer with the lines the fake recorded, so the order of the window calls is checked as
 * well. Geometry that cannot be read is modelled by empty optionals. Sizes are asked for in
 * logical units while positions are in physical pixels, so the window's scale enters the
 * arithmetic. Drags run without real waiting: the fake's sleep hook changes the pointer or breaks
 * a read between passes.
 */
#include "desktop/widget/placement.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "desktop/widget/drag.hpp"
#include "platform/fake/fake_platform.hpp"

namespace quorvel::widget {
namespace {

using platform::PointF;
using platform::fake::FakePlatform;
using platform::fake::FakeWindow;
using Lines = std::vector<std::string>;

// The work area is 40 shorter than the bounds, so a placement measured against the wrong rectangle
// shows up in y.
const Monitor primary{.name = "primary", .bounds = {0, 0, 1920, 1080}, .work_area = {0, 0, 1920, 1040}};
// This monitor starts at y -200 and ends at -200 + 1024 = 824, so its coordinates differ from the
// primary's on both axes.
const Monitor second{.name = "second", .bounds = {1920, -200, 1280, 1024}, .work_area = {1920, -200, 1280, 1024}};

class WidgetOnDesktop : public testing::Test {
 protected:
  WidgetOnDesktop() {
    desktop.set_monitors(std::vector<Monitor>{primary, second});
    desktop.set_primary_monitor(primary);
  }

  // `size` is in physical pixels. Passing std::nullopt for the position, the size or the monitor
  // makes that value unreadable to the code under test.
  void add_widget(std::optional<Point> position, std::optional<Size> size, double scale = 1.0,
                  std::optional<Monitor> monitor = primary) {
    FakeWindow w;
    w.position = position;
    w.size = size;
    w.scale = scale;
    w.monitor = monitor;
    desktop.add_window("widget", w);
  }

  FakePlatform desktop;
};

// The three checks take away one source at a time: first the window's own monitor, then the
// primary. With neither left there is no area to answer.
TEST_F(WidgetOnDesktop, WorkAreaOfTheWindowsMonitorElseThePrimary) {
  add_widget(Point{2000, 0}, Size{268, 76}, 1.0, second);
  EXPECT_EQ(monitor_work_area(desktop, "widget"), second.work_area);
  desktop.update_window("widget", [](FakeWindow& w) { w.monitor.reset(); });
  EXPECT_EQ(monitor_work_area(desktop, "widget"), primary.work_area);
  desktop.set_primary_monitor(std::nullopt);
  EXPECT_EQ(monitor_work_area(desktop, "widget"), std::nullopt);
}

// The area's bottom is 824, and the centre lies 76 past it, so the bottom edge wins. At scale 2
// the 268x76 tab covers 536x152 pixels: x = 2500 - 268 = 2232 keeps it centred, and y = 824 - 152
// = 672 puts it on the edge.
TEST_F(WidgetOnDesktop, NearestEdgeResizesMovesAndKeepsOnTop) {
  add_widget(Point{2200, 400}, Size{600, 1000}, 2.0, second);  // centre (2500, 900), below the area
  EXPECT_EQ(nearest_edge(desktop, "widget"), Edge::bottom);
  EXPECT_EQ(desktop.lines(), (Lines{
                                 R"(window widget set_size {"width":268,"height":76})",
                                 R"(window widget set_position {"x":2232,"y":672})",
                                 "window widget set_always_on_top true",
                             }));
}

TEST_F(WidgetOnDesktop, NearestEdgeWithoutGeometryTakesTheTopTabWhereItIs) {
  struct Case {
    std::optional<Point> position;
    std::optional<Size> size;
    std::optional<Monitor> monitor;
  } cases[] = {
      {std::nullopt, Size{300, 500}, primary},
      {Point{500, 500}, std::nullopt, primary},
      {Point{500, 500}, Size{300, 500}, std::nullopt},  // and no primary monitor either
  };
  // With no primary to fall back on, the monitor stored in each case is the sole source of an
  // area.
  desktop.set_primary_monitor(std::nullopt);
  for (const Case& c : cases) {
    add_widget(c.position, c.size, 1.0, c.monitor);
    desktop.clear_lines();
    EXPECT_EQ(nearest_edge(desktop, "widget"), Edge::top);
    // The window still gets the tab's size, but is neither moved nor put on top, as there is no
    // place to compute.
    EXPECT_EQ(desktop.lines(), (Lines{R"(window widget set_size {"width":268,"height":76})"}));
  }
}

// The measured width of 100 gives x = 1920 - 100 - 16 = 1804. The requested 300 is logical, so at
// scale 2 it gives 1920 - 600 - 16 = 1304; the margin of 16 is not scaled.
TEST_F(WidgetOnDesktop, TopRightUsesTheRequestedWidthOverTheOneStillShown) {
  add_widget(Point{0, 0}, Size{100, 100}, 2.0);
  place_top_right(desktop, "widget");
  place_top_right(desktop, "widget", expanded_size);
  EXPECT_EQ(desktop.lines(), (Lines{
                                 R"(window widget set_position {"x":1804,"y":16})",
                                 R"(window widget set_position {"x":1304,"y":16})",
                             }));
  desktop.clear_lines();
  // The primary still provides an area here, so the missing width alone is what prevents the move.
  // The call after it has a width but no area.
  desktop.update_window("widget", [](FakeWindow& w) { w.size.reset(); w.monitor.reset(); });
  place_top_right(desktop, "widget");  // width unknown
  desktop.set_primary_monitor(std::nullopt);
  place_top_right(desktop, "widget", expanded_size);  // area unknown
  EXPECT_TRUE(desktop.lines().empty());
}

// In the first case x is held at 1920 - 300 = 1620, while y stays 300 because 300 + 500 = 800
// still fits above 1040. The second falls back to the corner, x = 1920 - 300 - 16 = 1604.
TEST_F(WidgetOnDesktop, ExpandingTheTab) {
  struct Case {
    const char* name;
    std::optional<Point> position;
    Lines lines;
  } cases[] = {
      {"centred on the tab, held inside", Point{1836, 300},
       {R"(window widget set_size {"width":300,"height":500})", R"(window widget set_position {"x":1620,"y":300})",
        "window widget set_always_on_top true"}},
      {"position unreadable: top right", std::nullopt,
       {R"(window widget set_size {"width":300,"height":500})", R"(window widget set_position {"x":1604,"y":16})",
        "window widget set_always_on_top true"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    add_widget(c.position, Size{84, 268});
    desktop.clear_lines();
    expand_widget(desktop, "widget");
    EXPECT_EQ(desktop.lines(), c.lines);
  }
}

// Scripts the pointer for a drag: the start read, then one position per pass; the button is held for
// every pass but the last.
void script_drag(FakePlatform& desktop, PointF start, std::vector<PointF> passes) {
  desktop.set_cursor(start);
  std::vector<bool> buttons(passes.size(), true);
  // `passes` must not be empty, since both back() here and front() below need an element.
  buttons.back() = false;
  desktop.queue_left_button(buttons);
  // The hook stays in the fake after this function returns, so it shares ownership of the queue.
  // The first pass is left out because the cursor already stands there.
  auto rest = std::make_shared<std::deque<PointF>>(passes.begin() + 1, passes.end());
  // The first pass reads the start position again, so the first scripted pass must equal it.
  EXPECT_EQ(passes.front(), start);
  desktop.set_on_sleep([&desktop, rest](std::chrono::milliseconds) {
    if (rest->empty()) return;
    desktop.set_cursor(rest->front());
    rest->pop_front();
  });
}

// The second pass moves by less than a pixel and prints nothing. At the left side the tab turns
// upright and is centred on the pointer: y = 500 - 134 = 366, then 700 - 134 = 566.
TEST_F(WidgetOnDesktop, DragFollowsThePointerAndEndsOnRelease) {
  add_widget(Point{800, 0}, Size{268, 76});
  script_drag(desktop, {900.7, 30.2}, {{900.7, 30.2}, {900.9, 30.9}, {40.5, 500.5}, {40.5, 700}});
  EXPECT_EQ(drag_widget_tab(desktop), Edge::left);
  EXPECT_EQ(desktop.lines(), (Lines{
                                 R"(event widget:edge "top")",
                                 R"(window widget set_size {"width":84,"height":268})",
                                 R"(window widget set_position {"x":0,"y":366})",
                                 R"(event widget:edge "left")",
                                 R"(window widget set_position {"x":0,"y":566})",
                                 "window widget set_always_on_top true",
                             }));
  // Four passes need three sleeps, because the drag ends after the pass that finds the button up.
  EXPECT_EQ(desktop.sleeps(), (std::vector<std::chrono::milliseconds>(3, drag_poll_interval)));
}

// Turning the 300x500 window into a tab loses the grabbed spot, so the tab is centred on the
// pointer: x = 1100 - 134 = 966.
TEST_F(WidgetOnDesktop, DragWithTheButtonAlreadyUpMakesOnePass) {
  add_widget(Point{1000, 200}, Size{300, 500});
  desktop.set_cursor(PointF{1100, 20});
  desktop.set_left_button(false);
  EXPECT_EQ(drag_widget_tab(desktop), Edge::top);
  EXPECT_EQ(desktop.lines(), (Lines{
                                 R"(window widget set_size {"width":268,"height":76})",
                                 R"(window widget set_position {"x":966,"y":0})",
                                 R"(event widget:edge "top")",
                                 "window widget set_always_on_top true",
                             }));
  EXPECT_TRUE(desktop.sleeps().empty());
}

// The size does not change here, so the pointer keeps its grip 100 from the left side and x stays
// 2100 - 100 = 2000. The bottom gives y = 824 - 76 = 748.
TEST_F(WidgetOnDesktop, DragOffEveryMonitorUsesTheWidgetsOwnArea) {
  // Below the second monitor's bottom (824) but right of the primary: in no monitor's bounds.
  add_widget(Point{2000, 700}, Size{268, 76}, 1.0, second);
  desktop.set_cursor(PointF{2100, 900});
  desktop.set_left_button(false);
  EXPECT_EQ(drag_widget_tab(desktop), Edge::bottom);
  EXPECT_EQ(desktop.lines()[0], R"(window widget set_position {"x":2000,"y":748})");
}

TEST_F(WidgetOnDesktop, DragThatCannotStartAnswersNoneAndDoesNothing) {
  const std::vector<std::function<void()>> breakages{
      [&] { desktop.remove_window("widget"); },
      [&] { desktop.update_window("widget", [](FakeWindow& w) { w.position.reset(); }); },
      [&] { desktop.update_window("widget", [](FakeWindow& w) { w.size.reset(); }); },
      [&] { desktop.set_cursor(std::nullopt); },
  };
  for (const auto& broken : breakages) {
    // Adding the window and setting the cursor again undoes the previous round's breakage, so each
    // one is tested alone.
    add_widget(Point{800, 0}, Size{268, 76});
    desktop.set_cursor(PointF{900, 30});
    broken();
    desktop.clear_lines();
    EXPECT_EQ(drag_widget_tab(desktop), Edge::none);
    EXPECT_TRUE(desktop.lines().empty());
  }
}

TEST_F(WidgetOnDesktop, DragStopsWhenAReadFails) {
  // The pointer is lost, the monitor list is lost, or no area can be found at all: the loop ends,
  // the tab is kept on top and the edge taken so far is the answer.
  const std::vector<std::function<void()>> failures{
      [&] { desktop.set_cursor(std::nullopt); },
      [&] { desktop.set_monitors(std::nullopt); },
      [&] {
        desktop.set_cursor(PointF{-5000, -5000});
        desktop.update_window("widget", [](FakeWindow& w) { w.monitor.reset(); });
        desktop.set_primary_monitor(std::nullopt);
      },
  };
  for (const auto& fail : failures) {
    add_widget(Point{800, 0}, Size{268, 76});
    desktop.set_monitors(std::vector<Monitor>{primary, second});
    desktop.set_primary_monitor(primary);
    desktop.set_cursor(PointF{900, 30});
    desktop.set_left_button(true);
    // The hook runs after the first pass, so the drag has already taken the top edge when the read
    // fails.
    desktop.set_on_sleep([&](std::chrono::milliseconds) { fail(); });
    desktop.clear_lines();
    EXPECT_EQ(drag_widget_tab(desktop), Edge::top);
    EXPECT_EQ(desktop.lines(), (Lines{R"(event widget:edge "top")", "window widget set_always_on_top true"}));
  }
  // The hook refers to `fail`, which ends with the loop, while the fake lives on in the fixture.
  desktop.set_on_sleep(nullptr);
}

}  // namespace
}  // namespace quorvel::widget
