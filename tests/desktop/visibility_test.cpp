/*
 * Checks which windows are shown or hidden after close requests, tray actions and direct calls,
 * with and without an active session. The fake platform records window actions and emitted events
 * as lines, and most tests compare the complete list, so a missing, extra or swapped step fails. A
 * new shell has no session and its steps are empty, so a test fills in the steps whose effect it
 * wants to see. Without a session, requests for the main window or the widget end in the sign-in
 * sequence.
 */
#include "desktop/visibility.hpp"

#include <gtest/gtest.h>

#include "desktop/app.hpp"
#include "desktop/setup.hpp"
#include "fixture.hpp"

namespace quorvel::desktop {
namespace {

using Lines = std::vector<std::string>;

// The five other windows are hidden first, then login is centred, shown and focused, and the event
// comes last. A request without a message sends null rather than leaving the key out.
const Lines kLoginShownWithoutMessage = {
    "window main hide null",        "window widget hide null",     "window quickadd hide null",
    "window detail hide null",      "window alarm hide null",      "window login center null",
    "window login show null",       "window login unminimize null", "window login set_focus null",
    "event login:show {\"message\":null}"};

// The main window comes up before the widget is hidden, so a visible widget does not leave the
// screen empty in between.
const Lines kMainShown = {"window main show null", "window main unminimize null", "window main set_focus null",
                          "window widget hide null"};

TEST(WindowEvents, CloseIsAlwaysPreventedAndBecomesHidingOrShowing) {
  struct Case {
    const char* label;
    bool session;
    Lines expected;
  };
  // The two widget rows differ only in the session: with one, closing it brings back the main
  // window, without one the sign-in window. Closing main with a session is left to its own test,
  // since it needs steps filled in.
  const std::vector<Case> cases = {
      {"main", false, {"window main hide null"}},
      {"widget", true, kMainShown},
      {"widget", false, kLoginShownWithoutMessage},
      {"quickadd", true, {"window quickadd hide null"}},
      {"alarm", false, {"window alarm hide null"}},
      {"detail", true, {"window detail hide null"}},
      {"login", false, {"window login hide null"}},
  };
  for (const auto& c : cases) {
    test::Shell shell;
    shell.set_session(c.session);
    platform::WindowEventControl control;
    handle_window_event(*shell.app, {c.label, platform::WindowEventKind::CloseRequested}, control);
    EXPECT_TRUE(control.prevent_close) << c.label;
    EXPECT_EQ(shell.lines(), c.expected) << c.label << " session=" << c.session;
  }
}

TEST(WindowEvents, OtherEventsAreIgnored) {
  test::Shell shell;
  platform::WindowEventControl control;
  handle_window_event(*shell.app, {"main", platform::WindowEventKind::Other}, control);
  EXPECT_FALSE(control.prevent_close);
  EXPECT_TRUE(shell.lines().empty());
}

TEST(WindowEvents, ClosingTheMainWindowWhileSignedInShowsTheWidget) {
  test::Shell shell;
  shell.set_session(true);
  int refreshed = 0;
  // Emits an event so that the refresh shows up in the recorded lines and its place in the order
  // can be checked, not just its count.
  shell.app->steps.refresh_meetings = [&](App& app) {
    ++refreshed;
    app.platform.emit("meetings:update", "[]");
  };
  shell.app->steps.place_top_right = [](App& app, const std::string& label) {
    app.platform.set_position(label, {1000, 16});
  };
  platform::WindowEventControl control;
  handle_window_event(*shell.app, {"main", platform::WindowEventKind::CloseRequested}, control);
  // The widget is up, sized and placed before main is hidden, and the meetings are refreshed after
  // that. The position line comes from the step above, the size from the code under test.
  EXPECT_EQ(shell.lines(), (Lines{"window widget unminimize null", "window widget show null",
                                  "window widget set_always_on_top true",
                                  "window widget set_size {\"width\":300,\"height\":500}",
                                  "window widget set_position {\"x\":1000,\"y\":16}", "event widget:wake null",
                                  "window main hide null", "event meetings:update []"}));
  EXPECT_EQ(refreshed, 1);
  EXPECT_TRUE(shell.state().widget_mode);
}

TEST(ShowWidget, ACollapsedWidgetSnapsToTheNearestEdgeAndTellsThePages) {
  test::Shell shell;
  shell.set_session(true);
  shell.app->reminder.with([](ReminderState& s) { s.widget_collapsed = true; });
  shell.app->steps.nearest_edge = [](App&, const std::string&) { return std::string("left"); };
  show_widget_window(*shell.app);
  // The set_size line of the expanded widget is absent: a collapsed one keeps its size, and the
  // pages get the edge instead.
  EXPECT_EQ(shell.lines(), (Lines{"window widget unminimize null", "window widget show null",
                                  "window widget set_always_on_top true", "event widget:edge \"left\"",
                                  "event widget:wake null", "window main hide null"}));
}

TEST(ShowWidget, WithoutASessionTheSignInWindowIsShownInstead) {
  test::Shell shell;
  show_widget_window(*shell.app);
  EXPECT_EQ(shell.lines(), kLoginShownWithoutMessage);
  EXPECT_FALSE(shell.state().widget_mode);
}

TEST(ShowWidget, AMissingWidgetWindowStillHidesTheMainWindow) {
  test::Shell shell;
  shell.fake.remove_window("widget");
  shell.set_session(true);
  show_widget_window(*shell.app);
  EXPECT_EQ(shell.lines(), (Lines{"window main hide null"}));
  // The mode is set even though there was no widget window to show.
  EXPECT_TRUE(shell.state().widget_mode);
}

TEST(ShowMain, ClearsTheWidgetModeWithASessionAndShowsTheSignInWindowWithout) {
  test::Shell shell;
  shell.app->reminder.with([](ReminderState& s) { s.widget_mode = true; });
  show_main_window(*shell.app);
  EXPECT_EQ(shell.lines(), kLoginShownWithoutMessage);
  // Still true: without a session the request turns into a sign-in before the mode is touched.
  EXPECT_TRUE(shell.state().widget_mode);

  // Drops the sign-in lines, so the next comparison sees the second call alone.
  shell.fake.clear_lines();
  shell.set_session(true);
  show_main_window(*shell.app);
  EXPECT_EQ(shell.lines(), kMainShown);
  EXPECT_FALSE(shell.state().widget_mode);
}

TEST(ShowLogin, CarriesTheMessage) {
  test::Shell shell;
  show_login_window(*shell.app, std::string("Sesión \"caducada\""));
  // The quotes in the message are escaped for JSON, while the accented letter goes through
  // unchanged.
  EXPECT_EQ(shell.lines().back(), "event login:show {\"message\":\"Sesión \\\"caducada\\\"\"}");
}

TEST(ShowLogin, ARequestBeforeTheWindowExistsIsServedWhenItAppears) {
  test::Shell shell;
  shell.fake.remove_window("login");
  int sleeps = 0;
  shell.fake.set_on_sleep([&](std::chrono::milliseconds) {
    // The window appears during the seventh sleep, so the next look finds it and there is no
    // eighth.
    if (++sleeps == 7) shell.fake.add_window("login");
  });
  show_login_window(*shell.app, std::string("m"));
  // The hiding is done at once; showing the login window is left to a queued thread, which has not
  // run yet.
  EXPECT_EQ(shell.lines().size(), 5u) << "only the five hides so far";
  EXPECT_EQ(shell.fake.run_queued_threads(), 1);
  EXPECT_EQ(sleeps, 7);
  for (const auto& d : shell.fake.sleeps()) EXPECT_EQ(d, std::chrono::milliseconds(50));
  const Lines lines = shell.lines();
  // Skips the five hides checked above. The rest is the normal sign-in sequence, with the message
  // kept while the thread waited.
  EXPECT_EQ(Lines(lines.begin() + 5, lines.end()),
            (Lines{"window login center null", "window login show null", "window login unminimize null",
                   "window login set_focus null", "event login:show {\"message\":\"m\"}"}));
}

TEST(ShowLogin, TheRequestIsDroppedAfterAHundredTries) {
  test::Shell shell;
  shell.fake.remove_window("login");
  show_login_window(*shell.app, std::nullopt);
  shell.fake.run_queued_threads();
  // At 50 ms a try this is 5 seconds of waiting. Afterwards no login line has been added to the
  // five hides.
  EXPECT_EQ(shell.fake.sleeps().size(), 100u);
  EXPECT_EQ(shell.lines().size(), 5u);
}

TEST(Tray, MenuItemsAndIconEvents) {
  struct Case {
    const char* what;
    std::function<void(App&)> act;
    Lines expected;
    // nullopt means that no exit was requested, which differs from an exit with code 0.
    std::optional<int> exit;
  };
  using platform::ButtonState;
  using platform::MouseButton;
  using platform::TrayIconEvent;
  using platform::TrayIconEventKind;
  const auto icon = [](TrayIconEventKind kind, MouseButton button, ButtonState state) {
    // Captures by value, because the returned function runs after icon and its parameters are
    // gone.
    return [=](App& app) { handle_tray_icon(app, TrayIconEvent{kind, button, state}); };
  };
  // Of the icon events only the release of the left button opens a window. The press is ignored,
  // so one click does not act twice. Menu ids are case sensitive: "Quit" neither exits nor shows
  // anything.
  const std::vector<Case> cases = {
      {"show", [](App& a) { handle_tray_menu(a, "show"); }, kLoginShownWithoutMessage, std::nullopt},
      {"widget", [](App& a) { handle_tray_menu(a, "widget"); }, kLoginShownWithoutMessage, std::nullopt},
      {"quit", [](App& a) { handle_tray_menu(a, "quit"); }, {}, 0},
      {"Quit", [](App& a) { handle_tray_menu(a, "Quit"); }, {}, std::nullopt},
      {"left up", icon(TrayIconEventKind::Click, MouseButton::Left, ButtonState::Up), kLoginShownWithoutMessage,
       std::nullopt},
      {"left down", icon(TrayIconEventKind::Click, MouseButton::Left, ButtonState::Down), {}, std::nullopt},
      {"right up", icon(TrayIconEventKind::Click, MouseButton::Right, ButtonState::Up), {}, std::nullopt},
      {"middle up", icon(TrayIconEventKind::Click, MouseButton::Middle, ButtonState::Up), {}, std::nullopt},
      {"double", icon(TrayIconEventKind::DoubleClick, MouseButton::Left, ButtonState::Up), {}, std::nullopt},
      {"enter", icon(TrayIconEventKind::Enter, MouseButton::Left, ButtonState::Up), {}, std::nullopt},
      {"move", icon(TrayIconEventKind::Move, MouseButton::Left, ButtonState::Up), {}, std::nullopt},
      {"leave", icon(TrayIconEventKind::Leave, MouseButton::Left, ButtonState::Up), {}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Each case gets its own shell, so neither the recorded lines nor an exit code carry over from
    // the one before.
    test::Shell shell;
    c.act(*shell.app);
    EXPECT_EQ(shell.lines(), c.expected) << c.what;
    EXPECT_EQ(shell.fake.exit_code(), c.exit) << c.what;
  }
}

}  // namespace
}  // namespace quorvel::desktop
