// The widget through the built quorvel-host: the desktop scripted with its controls, the drag and the
// snap answered when they end while the host goes on reading lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../host/host_process.hpp"
#include "../support/temp_dir.hpp"

namespace quorvel::host::test {
namespace {

using Lines = std::vector<std::string>;

const char* const monitors =
    R"(.monitors [{"name":"left","bounds":{"x":-1280,"y":0,"width":1280,"height":1024}},)"
    R"({"name":"main","primary":true,"bounds":{"x":0,"y":0,"width":1920,"height":1080},)"
    R"("workArea":{"x":0,"y":0,"width":1920,"height":1040}}])";

class HostWidget : public ::testing::Test {
 protected:
  HostWidget() : host({"--data", (dir.path() / "data").string()}) {}

  // Reads lines up to and with the first that starts with `prefix`.
  Lines until(const std::string& prefix) {
    Lines seen;
    while (auto line = host.read_line()) {
      seen.push_back(*line);
      if (line->rfind(prefix, 0) == 0) return seen;
    }
    ADD_FAILURE() << "no line starting with " << prefix;
    return seen;
  }
  Lines send_until(const std::string& line, const std::string& prefix) {
    host.send(line);
    return until(prefix);
  }
  // The same for a control sent while a drag or a snap runs: its "ok" may come before or after what
  // the running command prints meanwhile, so it is checked and taken out.
  Lines control_until(const std::string& line, const std::string& prefix) {
    Lines seen = send_until(line, prefix);
    const auto ok = std::find(seen.begin(), seen.end(), "ok");
    if (ok == seen.end()) {
      ADD_FAILURE() << line << " was not answered ok";
      return seen;
    }
    seen.erase(ok);
    return seen;
  }

  // Presses on the tab at the top and takes the pointer to the left side; the button stays down.
  void drag_from_the_top_to_the_left() {
    ASSERT_EQ(host.ask(monitors), "ok");
    ASSERT_EQ(host.ask(R"(.window widget {"x":800,"y":0,"width":268,"height":76,"visible":true})"), "ok");
    ASSERT_EQ(host.ask(".cursor 900.5 30"), "ok");
    ASSERT_EQ(host.ask(".button down"), "ok");
    host.send("drag_widget_tab");
    EXPECT_EQ(until("event"), (Lines{R"(event widget:edge "top")"}));
    // The host answers the next lines while the drag goes on.
    EXPECT_EQ(control_until(".cursor 30 500", R"(event widget:edge)"),
              (Lines{R"(window widget set_size {"width":84,"height":268})",
                     R"(window widget set_position {"x":0,"y":366})", R"(event widget:edge "left")"}));
  }

  // Each test's own folder, removed only once its host has ended (members end in reverse order).
  quorvel::testing::TempDir dir{"quorvel-host-widget"};
  HostProcess host;
};

TEST_F(HostWidget, DragFollowsTheScriptedPointerAndAnswersWhenTheButtonGoesUp) {
  drag_from_the_top_to_the_left();
  EXPECT_EQ(control_until(".button up", "done"),
            (Lines{"window widget set_always_on_top true", R"(done drag_widget_tab ok "left")"}));
}

TEST_F(HostWidget, AMoveTheWindowDidNotMakeIsAskedForAgain) {
  drag_from_the_top_to_the_left();
  // The display server lost the move: the tab stands where it was before, at the old size's place.
  EXPECT_EQ(control_until(R"(.window widget {"x":490,"y":10})", "window"),
            (Lines{R"(window widget set_position {"x":0,"y":366})"}));
  EXPECT_EQ(control_until(".button up", "done"),
            (Lines{"window widget set_always_on_top true", R"(done drag_widget_tab ok "left")"}));
}

TEST_F(HostWidget, SnapWaitsForTheReleaseOfTheButton) {
  ASSERT_EQ(host.ask(monitors), "ok");
  ASSERT_EQ(host.ask(R"(.window widget {"x":100,"y":20,"width":268,"height":76,"visible":true})"), "ok");
  EXPECT_EQ(send_until(R"(set_widget_collapsed {"collapsed":true})", "ok"),
            (Lines{R"(window widget set_size {"width":268,"height":76})", R"(window widget set_position {"x":100,"y":0})",
                   "window widget set_always_on_top true", R"(ok "top")"}));
  ASSERT_EQ(host.ask(".button down"), "ok");
  host.send("snap_widget");
  // Dropped near the right side of the left monitor while the button is still held.
  ASSERT_EQ(host.ask(R"(.window widget {"x":-200,"y":500,"monitor":0})"), "ok");
  EXPECT_EQ(control_until(".button up", "done"),
            (Lines{R"(window widget set_size {"width":84,"height":268})",
                   R"(window widget set_position {"x":-84,"y":404})", "window widget set_always_on_top true",
                   R"(done snap_widget ok "right")"}));
}

TEST_F(HostWidget, WatcherBringsBackATabLeftOnAnUnpluggedMonitor) {
  ASSERT_EQ(host.ask(monitors), "ok");
  ASSERT_EQ(host.ask(R"(.window widget {"x":-200,"y":300,"width":84,"height":268,"visible":true,"monitor":0})"), "ok");
  // Signing in starts a mail run; its lines are over before the widget's are read.
  const Lines signed_in = host.settle(R"(set_session_active {"active":true})");
  ASSERT_NE(std::find(signed_in.begin(), signed_in.end(), "ok null"), signed_in.end());
  EXPECT_EQ(send_until(R"(set_widget_collapsed {"collapsed":true})", "ok").back(), R"(ok "right")");
  EXPECT_EQ(send_until("show_widget", "ok").back(), "ok null");
  // The left monitor goes away; the primary one is then the only one, without bars.
  ASSERT_EQ(host.ask(R"(.monitors [{"bounds":{"x":0,"y":0,"width":1920,"height":1080}}])"), "ok");
  ASSERT_EQ(host.ask(R"(.window widget {"monitor":null})"), "ok");
  EXPECT_EQ(send_until(".widget-watch", "ok"),
            (Lines{R"(window widget set_size {"width":84,"height":268})",
                   R"(window widget set_position {"x":0,"y":300})", "window widget set_always_on_top true",
                   R"(event widget:edge "left")", "window widget raise_on_top null", "ok"}));
}

TEST_F(HostWidget, ControlsRefuseWhatTheyCannotRead) {
  const std::vector<std::pair<std::string, std::string>> exchanges = {
      {".button sideways", R"(err "usage: .button down|up")"},
      {".cursor 12", R"(err "usage: .cursor <x> <y> | .cursor none")"},
      {".cursor none", "ok"},
      {".monitors {}", R"(err "the monitors are an array, or null")"},
      {R"(.monitors [{"name":"x"}])", R"(err "a monitor needs its `bounds`")"},
      {".monitors null", "ok"},
      {".window", R"(err "usage: .window <label> <json state>")"},
      {R"(.window widget {"monitor":3})", R"(err "`monitor`: no monitor 3")"},
      {R"(.window widget {"exists":false})", "ok"},
      {".quit", "ok"},
  };
  for (const auto& [line, answer] : exchanges) EXPECT_EQ(host.ask(line), answer) << line;
}

TEST_F(HostWidget, DragWithoutAWidgetAnswersEmpty) {
  ASSERT_EQ(host.ask(R"(.window widget {"exists":false})"), "ok");
  host.send("drag_widget_tab");
  EXPECT_EQ(until("done"), (Lines{R"(done drag_widget_tab ok "")"}));
}

}  // namespace
}  // namespace quorvel::host::test
