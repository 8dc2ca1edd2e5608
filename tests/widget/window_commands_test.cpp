/*
 * Drives the commands that show, hide and resize the program's windows, and checks the reply, the
 * recorded window calls and the three state flags together. Most cases sit in one table that
 * starts each time from the same set of visible windows. The remaining tests cover what a single
 * call cannot show: a widget place kept on disk between two starts, detail events sent later from
 * a thread, and an alarm sound stopped with the session. The restart test builds its own platform
 * and App objects over a shared data folder, while the others use the fixture's.
 */
#include "desktop/window_commands.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "desktop/reminders/alarm_sound.hpp"
#include "desktop/widget/kept_place.hpp"
#include "desktop/widget/watcher.hpp"
#include "desktop/widget/widget.hpp"
#include "desktop_fixture.hpp"

namespace quorvel::testing_desktop {
namespace {

// A copy of the three state flags, so that a case can state them before and after a command and
// compare them in one check.
struct Flags {
  bool collapsed = false;
  bool mode = false;
  bool session = false;
  bool operator==(const Flags&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Flags. Without it a failed comparison would not name the flags.
void PrintTo(const Flags& f, std::ostream* os) {
  *os << "collapsed " << f.collapsed << ", mode " << f.mode << ", session " << f.session;
}

class WindowCommands : public DesktopTest {
 protected:
  WindowCommands() {
    widget::install_widget(app);
    desktop::install_window_commands(app);
  }

  // Writes all three flags, so a field left out of the braces becomes false instead of keeping its
  // old value.
  void set_flags(Flags f) {
    state([&](desktop::ReminderState& s) {
      s.widget_collapsed = f.collapsed;
      s.widget_mode = f.mode;
      s.session_active = f.session;
    });
  }
  Flags flags() {
    return state([](desktop::ReminderState& s) { return Flags{s.widget_collapsed, s.widget_mode, s.session_active}; });
  }
  // Every window starts visible. The widget is a tab touching the right side of the primary, as
  // 1836 + 84 = 1920, so a snap leaves it at the same place.
  void add_all_windows() {
    for (const char* label : {"main", "quickadd", "alarm", "detail", "login"}) add_window(label, true);
    FakeWindow w;
    w.position = platform::Point{1836, 300};
    w.size = platform::Size{84, 268};
    add_window("widget", true, w);
  }
};

// One row of the table. `arrange` runs after the windows and `before` are set up, so it can take
// away or break what they provide; `lines` must match in full and in order.
struct CommandCase {
  const char* name;
  std::function<void()> arrange;
  std::string command;
  std::string args;
  platform::Reply reply;
  Lines lines;
  Flags before;
  Flags after;
};

TEST_F(WindowCommands, CommandTable) {
  // The order is part of the check. The login window is not in the list, as it is the one about to
  // be shown.
  const Lines hide_for_login{"window main hide null",     "window widget hide null", "window quickadd hide null",
                             "window detail hide null",   "window alarm hide null"};
  // `payload` is the raw JSON the event carries. A null message and an absent one lead to the same
  // payload, {"message":null}.
  auto login_lines = [&](const std::string& payload) {
    Lines l = hide_for_login;
    for (std::string s : std::initializer_list<std::string>{"window login center null", "window login show null", "window login unminimize null",
                          "window login set_focus null", "event login:show " + payload}) {
      l.push_back(s);
    }
    return l;
  };
  // Collapsing takes the centre (1878, 434) to the right edge: x = 1920 - 84 = 1836, y = 434 - 134
  // = 300. Expanding holds x at 1920 - 300 = 1620, whereas the top right place leaves the margin,
  // 1920 - 300 - 16 = 1604. The expanded show_widget case also gives 1604 although the window
  // starts 84 wide, so the new width is what counts. The rows with a missing window still expect
  // an ok reply.
  const CommandCase cases[] = {
      {"show_main shows the main window even without a session", [] {}, "show_main", "{}", ok("null"),
       {"window widget hide null", "window login hide null", "window main show null", "window main unminimize null",
        "window main set_focus null"},
       {false, true, false}, {false, false, false}},
      {"show_login with a message ends widget mode", [] {}, "show_login", R"({"message":"Sesión caducada"})",
       ok("null"), login_lines(R"({"message":"Sesión caducada"})"), {true, true, true}, {true, false, true}},
      {"show_login with a null message", [] {}, "show_login", R"({"message":null})", ok("null"),
       login_lines(R"({"message":null})"), {}, {}},
      {"show_login without the key", [] {}, "show_login", "{}", ok("null"), login_lines(R"({"message":null})"), {}, {}},
      {"collapsing answers the edge of the tab", [] {}, "set_widget_collapsed", R"({"collapsed":true})",
       ok(R"("right")"),
       {R"(window widget set_size {"width":84,"height":268})", R"(window widget set_position {"x":1836,"y":300})",
        "window widget set_always_on_top true"},
       {false, true, true}, {true, true, true}},
      {"expanding centres the widget on the tab, inside the work area", [] {}, "set_widget_collapsed",
       R"({"collapsed":false})", ok(R"("")"),
       {R"(window widget set_size {"width":300,"height":500})", R"(window widget set_position {"x":1620,"y":300})",
        "window widget set_always_on_top true"},
       {true, false, true}, {false, false, true}},
      {"expanding a widget whose position cannot be read puts it at the top right",
       [&] { fake.update_window("widget", [](FakeWindow& w) { w.position.reset(); }); }, "set_widget_collapsed",
       R"({"collapsed":false})", ok(R"("")"),
       {R"(window widget set_size {"width":300,"height":500})", R"(window widget set_position {"x":1604,"y":16})",
        "window widget set_always_on_top true"},
       {true, false, false}, {false, false, false}},
      {"without a widget window the flag is still stored", [&] { fake.remove_window("widget"); },
       "set_widget_collapsed", R"({"collapsed":true})", ok(R"("")"), {}, {}, {true, false, false}},
      {"show_quickadd", [] {}, "show_quickadd", "{}", ok("null"),
       {"window quickadd center null", "window quickadd show null", "window quickadd set_always_on_top true",
        "window quickadd set_focus null"},
       {}, {}},
      {"hide_quickadd", [] {}, "hide_quickadd", "{}", ok("null"), {"window quickadd hide null"}, {}, {}},
      {"hide_detail", [] {}, "hide_detail", "{}", ok("null"), {"window detail hide null"}, {}, {}},
      {"hide_login", [] {}, "hide_login", "{}", ok("null"), {"window login hide null"}, {}, {}},
      {"hiding a window that does not exist", [&] { fake.remove_window("login"); }, "hide_login", "{}", ok("null"),
       {}, {}, {}},
      {"a session that starts touches no window", [] {}, "set_session_active", R"({"active":true})", ok("null"), {},
       {false, false, false}, {false, false, true}},
      {"a session that ends hides the widget and the small windows, not main or login", [] {},
       "set_session_active", R"({"active":false})", ok("null"),
       {"window widget hide null", "window quickadd hide null", "window detail hide null", "window alarm hide null"},
       {true, true, true}, {true, false, false}},
      {"show_widget with a session snaps a collapsed widget", [] {}, "show_widget", "{}", ok("null"),
       {"window widget unminimize null", "window widget show null", "window widget set_always_on_top true",
        R"(window widget set_size {"width":84,"height":268})", R"(window widget set_position {"x":1836,"y":300})",
        "window widget set_always_on_top true", R"(event widget:edge "right")", "event widget:wake null",
        "window main hide null"},
       {true, false, true}, {true, true, true}},
      {"show_widget places an expanded widget by its new width", [] {}, "show_widget", "{}", ok("null"),
       {"window widget unminimize null", "window widget show null", "window widget set_always_on_top true",
        R"(window widget set_size {"width":300,"height":500})", R"(window widget set_position {"x":1604,"y":16})",
        "event widget:wake null", "window main hide null"},
       {false, false, true}, {false, true, true}},
      {"an argument of the wrong type changes nothing", [] {}, "set_widget_collapsed", R"({"collapsed":"true"})",
       {false, "invalid args `collapsed` for command `set_widget_collapsed`: invalid type: string \"true\", "
               "expected a boolean"},
       {}, {false, true, true}, {false, true, true}},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Adding the windows again restores any that the previous row removed or made unreadable.
    add_all_windows();
    set_flags(c.before);
    c.arrange();
    // Clearing comes after `arrange`, so the lines compared belong to the command alone.
    fake.clear_lines();
    EXPECT_EQ(call(c.command, c.args), c.reply);
    EXPECT_EQ(fake.lines(), c.lines);
    EXPECT_EQ(flags(), c.after);
  }
}

// The expanded widget the user dragged away from the top right shows there again, also after a
// restart, while that place lies on a work area.
TEST_F(WindowCommands, AnExpandedWidgetShowsWhereItWasLeftAcrossARestart) {
  // mkdtemp writes the chosen name over the X characters in place, which is why it gets the
  // string's own buffer. `data_dir` is copied afterwards, once the name is final.
  std::string folder = (std::filesystem::temp_directory_path() / "quorvel-widget-place-XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::filesystem::path data_dir = folder;
  // Removes the folder when the test ends, also when an assertion leaves it early. Declared before
  // the platforms and App objects, it is destroyed after them.
  struct Removed {
    std::filesystem::path path;
    ~Removed() { std::filesystem::remove_all(path); }
  } removed{data_dir};
  // Plays one start of the program on a new desktop over the same data folder and returns the
  // first line that places the widget. With `left_at` the widget is first moved there, as a user
  // would drag it; without it, the place can come only from what an earlier start stored.
  const auto shown_at = [&](FakePlatform& desktop, desktop::App& application, std::optional<platform::Point> left_at,
                            std::vector<platform::Monitor> monitors = {primary, second}) {
    desktop.set_data_dir(data_dir);
    desktop.set_monitors(std::move(monitors));
    desktop.set_primary_monitor(primary);
    FakeWindow w;
    w.visible = true;
    w.monitor = primary;
    w.position = platform::Point{1604, 16};
    w.size = platform::Size{300, 500};
    desktop.add_window("main", FakeWindow{});
    desktop.add_window("widget", w);
    widget::install_widget(application);
    desktop::install_window_commands(application);
    // The watcher does nothing outside widget mode, so without that flag the moved widget would
    // not be noted. The session has to be active for show_widget.
    application.reminder.with([](desktop::ReminderState& s) { s.session_active = true; s.widget_mode = true; });
    if (left_at) {
      desktop.update_window("widget", [&](FakeWindow& fw) { fw.position = *left_at; });
      // This step is what notes the widget's new place; show_widget then reads it back.
      widget::widget_watch_step(application);
    }
    desktop.clear_lines();
    // The call goes straight to this App's dispatcher, and the reply is dropped because the test
    // looks at the placement alone.
    application.dispatcher.invoke(application, platform::CommandCall{"main", "show_widget", platform::CommandArgs{"{}", false, {}}, platform::Responder([](platform::Reply) {})});
    for (const auto& line : desktop.lines())
      if (line.rfind("window widget set_position", 0) == 0) return line;
    return std::string("not placed");
  };
  {
    // The platform is declared before the App that refers to it, so the App is destroyed first.
    FakePlatform desktop;
    desktop::App application{desktop};
    EXPECT_EQ(shown_at(desktop, application, platform::Point{400, 300}), R"(window widget set_position {"x":400,"y":300})");
  }
  {
    FakePlatform desktop;
    desktop::App application{desktop};
    // These are new objects with nothing in memory, so (400, 300) must have come from the data
    // folder.
    EXPECT_EQ(shown_at(desktop, application, std::nullopt), R"(window widget set_position {"x":400,"y":300})") << "after a restart";
  }
  {
    // Left on a monitor that is gone by the next start: the top right again.
    FakePlatform desktop;
    desktop::App application{desktop};
    // This start replaces the stored place with one on the second monitor, which the last start
    // below relies on.
    EXPECT_EQ(shown_at(desktop, application, platform::Point{2400, 100}), R"(window widget set_position {"x":2400,"y":100})");
  }
  FakePlatform desktop;
  desktop::App application{desktop};
  // With the primary alone, (2400, 100) lies on no work area, so the stored place is passed over
  // for the corner: x = 1920 - 300 - 16 = 1604.
  EXPECT_EQ(shown_at(desktop, application, std::nullopt, {primary}), R"(window widget set_position {"x":1604,"y":16})");
}

// The negative x matters because a monitor left of the primary has such coordinates. The refused
// texts are empty, a single number, a word for a number, a third number, a leading space and a
// number too large for a coordinate.
TEST(KeptPlace, ItsTextReadsBackAndAnyOtherShapeIsRefused) {
  EXPECT_EQ(widget::parse_kept_place(widget::kept_place_text({-120, 40})), (platform::Point{-120, 40}));
  for (const char* bad : {"", "12", "12 x", "1 2 3", " 1 2", "99999999999 2"}) EXPECT_EQ(widget::parse_kept_place(bad), std::nullopt) << bad;
}

TEST_F(WindowCommands, DetailShowFollowsEachCallWithItsOwnItem) {
  add_all_windows();
  // Threads are held back until run_queued_threads, so the window calls of both commands can be
  // checked before any event is sent.
  fake.set_queue_threads(true);
  EXPECT_EQ(call("show_detail", R"({"item":{"id":"t1","n":[1,2]}})"), ok("null"));
  EXPECT_EQ(call("show_detail", R"({"item":null})"), ok("null"));
  const Lines shown{"window detail center null", "window detail show null", "window detail set_always_on_top true",
                    "window detail set_focus null"};
  EXPECT_EQ(fake.lines(), (Lines{shown[0], shown[1], shown[2], shown[3], shown[0], shown[1], shown[2], shown[3]}));
  fake.clear_lines();
  EXPECT_EQ(fake.run_queued_threads(), 2);
  // Both commands were called before either thread ran. If the threads shared one item, both
  // events would carry the later null.
  EXPECT_EQ(fake.lines(), (Lines{R"(event detail:show {"id":"t1","n":[1,2]})", "event detail:show null"}));
  // One sleep per thread: each event waits for the delay after its window was shown.
  EXPECT_EQ(fake.sleeps(), (std::vector<std::chrono::milliseconds>(2, desktop::detail_show_delay)));
}

// A missing key is an error, unlike the null item accepted above. The refusal has to come before
// anything happens, so no window is touched and no thread is queued.
TEST_F(WindowCommands, DetailWithoutItemIsRefused) {
  add_all_windows();
  fake.set_queue_threads(true);
  EXPECT_EQ(call("show_detail", "{}"),
            (platform::Reply{false, "invalid args `item` for command `show_detail`: command show_detail missing "
                                    "required key item"}));
  EXPECT_TRUE(fake.lines().empty());
  EXPECT_EQ(fake.run_queued_threads(), 0);
}

TEST_F(WindowCommands, EndingTheSessionStopsTheAlarmSound) {
  add_all_windows();
  // The player is started through the fake, so ending it is recorded in `killed()` under its
  // program name.
  reminders::sound_slot().play([this](const std::vector<std::string>& argv,
                                      platform::ProcessOptions options) { return fake.spawn(argv, options); },
                               {"player", "alarm.wav"});
  // Without this check the later one could pass simply because no sound was ever held.
  ASSERT_TRUE(reminders::sound_slot().holds_sound());
  EXPECT_EQ(call("set_session_active", R"({"active":false})"), ok("null"));
  EXPECT_FALSE(reminders::sound_slot().holds_sound());
  EXPECT_EQ(fake.killed(), (std::vector<std::string>{"player"}));
}

}  // namespace
}  // namespace quorvel::testing_desktop
