/*
 * Runs the widget's commands and its watcher step against the fake desktop and the shared reminder
 * state. Commands go through `call`, which gives back the reply with its JSON text, while window
 * calls and events are read from the fake's recorded lines. The collapsed flag decides whether a
 * snap does anything, and the widget mode flag decides whether the watcher acts. The watcher is
 * tested by calling a single step directly, so no test has to stop a loop.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "desktop/widget/widget.hpp"
#include "desktop_fixture.hpp"

namespace quorvel::testing_desktop {
namespace {

using std::chrono::milliseconds;

class WidgetCommands : public DesktopTest {
 protected:
  WidgetCommands() { widget::install_widget(app); }

  void add_widget(platform::Point position, platform::Size size, bool visible = true) {
    FakeWindow w;
    w.position = position;
    w.size = size;
    add_window("widget", visible, w);
  }
  // Both flags are written in one `state` call, and each call sets both, so nothing is left over
  // from an earlier setting.
  void set_flags(bool collapsed, bool mode) {
    state([&](desktop::ReminderState& s) {
      s.widget_collapsed = collapsed;
      s.widget_mode = mode;
    });
  }
};

// The button is already up, so the drag makes one pass and ends at once. A missing window is still
// an ok reply, with an empty edge.
TEST_F(WidgetCommands, DragAnswersTheEdgeItEndedAt) {
  add_widget({800, 0}, {268, 76});
  fake.set_cursor(platform::PointF{30, 500});
  fake.set_left_button(false);
  EXPECT_EQ(call("drag_widget_tab"), ok(R"("left")"));
  fake.remove_window("widget");
  EXPECT_EQ(call("drag_widget_tab"), ok(R"("")"));
}

// Three reads find the button held and the fourth finds it up, hence three sleeps of 40 ms. The
// centre (142, 434) is nearest the left side, so x becomes 0 and y = 434 - 134 = 300.
TEST_F(WidgetCommands, SnapWaitsForTheReleaseThenSnapsACollapsedWidget) {
  add_widget({100, 300}, {84, 268});
  set_flags(true, false);
  fake.queue_left_button({true, true, true, false});
  EXPECT_EQ(call("snap_widget"), ok(R"("left")"));
  EXPECT_EQ(fake.sleeps(), std::vector<milliseconds>(3, milliseconds(40)));
  EXPECT_EQ(fake.lines(), (Lines{R"(window widget set_size {"width":84,"height":268})",
                                 R"(window widget set_position {"x":0,"y":300})",
                                 "window widget set_always_on_top true"}));
}

// 375 sleeps of 40 ms make 15,000 ms. The button is still held then, and the widget is snapped all
// the same, so a button that never reads as released cannot block the command for good.
TEST_F(WidgetCommands, SnapGivesUpWaitingAfterFifteenSeconds) {
  add_widget({100, 20}, {268, 76});
  set_flags(true, false);
  fake.set_left_button(true);
  EXPECT_EQ(call("snap_widget"), ok(R"("top")"));
  EXPECT_EQ(fake.sleeps().size(), 375u);
}

// The two halves fail for different reasons: first the window exists but is not collapsed, then
// the flag is set but the window is gone. Neither may touch a window.
TEST_F(WidgetCommands, SnapOfAnExpandedOrMissingWidgetAnswersEmpty) {
  add_widget({100, 20}, {300, 500});
  set_flags(false, true);
  EXPECT_EQ(call("snap_widget"), ok(R"("")"));
  set_flags(true, true);
  fake.remove_window("widget");
  EXPECT_EQ(call("snap_widget"), ok(R"("")"));
  EXPECT_TRUE(fake.lines().empty());
}

TEST_F(WidgetCommands, InstallsTheWatcherAndThePlacementSteps) {
  EXPECT_TRUE(app.threads.widget_watch_loop);
  add_widget({100, 900}, {300, 500});
  // The centre (250, 1150) lies below the work area, so the bottom is the nearest edge.
  EXPECT_EQ(app.steps.nearest_edge(app, "widget"), "bottom");
  // The expanded placement goes by the expanded width, whatever the window measures now.
  fake.clear_lines();
  // The expanded width gives x = 1920 - 300 - 16 = 1604; the width of a 268 tab would give 1636.
  app.steps.place_top_right(app, "widget");
  EXPECT_EQ(fake.lines(), (Lines{R"(window widget set_position {"x":1604,"y":16})"}));
}

// Each case arranges windows and flags, runs one step and compares both the lines and the mode
// flag. Off screen, a collapsed tab snaps to an edge and reports it, while an expanded widget goes
// to the top right by the width it measures: 268 gives x = 1920 - 268 - 16 = 1636. Unlike a hidden
// widget, one that cannot be queried is not woken, because its state is unknown.
TEST_F(WidgetCommands, WatcherStep) {
  const platform::Size side_tab{84, 268};
  const platform::Size expanded{300, 500};
  struct Case {
    const char* name;
    std::function<void()> arrange;
    Lines lines;
    bool mode_after;
  } cases[] = {
      {"outside widget mode nothing happens",
       [&] { add_widget({100, 100}, expanded, false); set_flags(false, false); }, {}, false},
      {"nothing while the button is held",
       [&] { add_widget({100, 100}, expanded, false); fake.set_left_button(true); }, {}, true},
      {"a visible main window ends widget mode",
       [&] { add_widget({100, 100}, expanded); add_window("main", true); },
       {"window widget hide null"}, false},
      {"a hidden widget is woken and raised",
       [&] { add_widget({100, 100}, expanded, false); },
       {"window widget unminimize null", "window widget show null", "event widget:wake null",
        "window widget raise_on_top null"}, true},
      {"a minimised widget is woken",
       [&] { add_widget({100, 100}, expanded); fake.update_window("widget", [](FakeWindow& w) { w.minimized = true; }); },
       {"window widget unminimize null", "window widget show null", "event widget:wake null",
        "window widget raise_on_top null"}, true},
      {"a visible widget on screen is only raised",
       [&] { add_widget({100, 100}, expanded); add_window("main", false); },
       {"window widget raise_on_top null"}, true},
      {"a tab left on an unplugged monitor snaps back onto one that exists",
       [&] {
         // The tab's centre is (3542, 234). Measured against the primary it lies past the right
         // side, so x = 1920 - 84 = 1836 and y = 234 - 134 = 100.
         add_widget({3500, 100}, side_tab);
         fake.update_window("widget", [](FakeWindow& w) { w.monitor.reset(); });
         set_flags(true, true);
       },
       {R"(window widget set_size {"width":84,"height":268})", R"(window widget set_position {"x":1836,"y":100})",
        "window widget set_always_on_top true", R"(event widget:edge "right")", "window widget raise_on_top null"},
       true},
      {"an expanded widget off screen goes to the top right",
       [&] { add_widget({-2000, 100}, expanded); },
       {R"(window widget set_position {"x":1604,"y":16})", "window widget raise_on_top null"}, true},
      {"under a bar but in the monitor's bounds counts as off screen",
       [&] { add_widget({1000, 900}, {268, 300}); },
       {R"(window widget set_position {"x":1636,"y":16})", "window widget raise_on_top null"}, true},
      {"the alarm window keeps the widget from being raised",
       [&] { add_widget({100, 100}, expanded); add_window("quickadd", false); add_window("alarm", true); }, {}, true},
      {"so does the detail window", [&] { add_widget({100, 100}, expanded); add_window("detail", true); }, {}, true},
      {"unreadable widget: not woken, not moved, still raised",
       [&] { add_widget({-2000, 100}, expanded); fake.update_window("widget", [](FakeWindow& w) { w.fail_queries = true; }); },
       {"window widget raise_on_top null"}, true},
      {"no widget window: nothing", [] {}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Windows from the previous case would change the result: a leftover visible "main" ends
    // widget mode, and a leftover "alarm" or "detail" stops the raise.
    for (const char* label : {"main", "widget", "quickadd", "detail", "alarm"}) fake.remove_window(label);
    fake.set_left_button(false);
    // Cases start expanded and in widget mode; those that need other flags set them in `arrange`,
    // which therefore has to run after this line.
    set_flags(false, true);
    c.arrange();
    fake.clear_lines();
    widget::widget_watch_step(app);
    EXPECT_EQ(fake.lines(), c.lines);
    EXPECT_EQ(state([](desktop::ReminderState& s) { return s.widget_mode; }), c.mode_after);
  }
}

}  // namespace
}  // namespace quorvel::testing_desktop
