// The GTK desktop's rules that need no display: links, asset paths, notification texts and sounds,
// the tray menu as the dbusmenu wire carries it, pixel conversions and the GPU test.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../support/temp_dir.hpp"
#include "platform/gtk/notifier.hpp"
#include "platform/gtk/page_language.hpp"
#include "platform/gtk/screen.hpp"
#include "platform/gtk/status_notifier.hpp"
#include "platform/gtk/storage_seal.hpp"
#include "platform/gtk/tooltips.hpp"
#include "platform/gtk/waiting_events.hpp"
#include "platform/gtk/window_state.hpp"
#include "platform/gtk/web_processes.hpp"
#include "platform/gtk/web_rules.hpp"

namespace quorvel::platform::gtk {
namespace {

TEST(PageLanguage, TheCataloguesSpeakSpanishWhateverTheLocale) {
  using Env = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    LocaleEnvironment current;
    Env expected;
  };
  const Env spanish{{"LANGUAGE", "es"}};
  const Env messages_utf8{{"LANGUAGE", "es"}, {"LC_MESSAGES", "C.UTF-8"}};
  const Case cases[] = {
      {{}, messages_utf8},
      {{std::nullopt, std::nullopt, "C"}, messages_utf8},
      {{std::nullopt, std::nullopt, "POSIX"}, messages_utf8},
      {{std::nullopt, std::nullopt, "en_US.UTF-8"}, spanish},
      {{std::nullopt, "C", "en_US.UTF-8"}, messages_utf8},
      {{std::nullopt, "de_DE.UTF-8", "C"}, spanish},
      {{"C", std::nullopt, "en_US.UTF-8"}, {{"LANGUAGE", "es"}, {"LC_ALL", "C.UTF-8"}}},
      {{"C.UTF-8", std::nullopt, std::nullopt}, spanish},
      {{"es_ES.UTF-8", "C", "C"}, spanish},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(page_language_environment(c.current), c.expected)
        << c.current.lc_all.value_or("-") << " " << c.current.lc_messages.value_or("-") << " " << c.current.lang.value_or("-");
  }
}

TEST(PageLanguage, TheDatePickersTakeSpanishDatesWhereTheSystemHasThem) {
  struct Case {
    const char* time;
    const char* ctype;
    bool spanish_available;
    TimeLocaleChange expected;
  };
  const TimeLocaleChange none{};
  const TimeLocaleChange spanish{"es_ES.UTF-8", std::nullopt};
  const TimeLocaleChange spanish_utf8{"es_ES.UTF-8", "C.UTF-8"};
  const Case cases[] = {
      // The C locale: Spanish dates, read in UTF-8, as ASCII cannot hold "mié" or "sáb".
      {"C", "C", true, spanish_utf8},
      {"POSIX", "POSIX", true, spanish_utf8},
      {"C", "C.UTF-8", true, spanish},
      {"C.UTF-8", "C.UTF-8", true, spanish},
      {"C.utf8", "C.utf8", true, spanish},
      // Another language: its dates give way, its character set stays where it is UTF-8.
      {"en_US.UTF-8", "en_US.UTF-8", true, spanish},
      {"de_DE.utf8", "de_DE.utf8", true, spanish},
      {"fr_FR", "fr_FR", true, spanish_utf8},
      {"en_GB.ISO-8859-1", "en_GB.ISO-8859-1", true, spanish_utf8},
      {"en_US.UTF-8@euro", "en_US.UTF-8@euro", true, spanish},
      // Spanish already, of any country: the system's own stays.
      {"es_ES.UTF-8", "C", true, none},
      {"es_MX.UTF-8", "es_MX.UTF-8", true, none},
      {"es_ES@euro", "es_ES@euro", true, none},
      {"es", "C", true, none},
      // "est" is not Spanish.
      {"est_EE.UTF-8", "C.UTF-8", true, spanish},
      // Without the Spanish locale on the system nothing changes.
      {"C", "C", false, none},
      {"en_US.UTF-8", "en_US.UTF-8", false, none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(page_time_locale(c.time, c.ctype, c.spanish_available), c.expected) << c.time << " " << c.ctype << " " << c.spanish_available;
  }
}

TEST(Tooltips, TheEngineLooksAgainOnlyWhileItHoldsATooltipUnderThePointer) {
  EXPECT_TRUE(tooltip_needs_a_new_look(true, true, false));
  EXPECT_FALSE(tooltip_needs_a_new_look(true, true, true));    // one look waits already
  EXPECT_FALSE(tooltip_needs_a_new_look(true, false, false));  // the pointer is elsewhere
  EXPECT_FALSE(tooltip_needs_a_new_look(false, true, false));  // no tooltip to take away
}

TEST(WebRules, OnlyWebMailAndTelephoneLinksGoToTheSystem) {
  struct Case {
    const char* uri;
    bool external;
  };
  const Case cases[] = {
      {"https://example.org/a?b=1", true},
      {"HTTP://EXAMPLE.ORG", true},
      {"mailto:ana@example.org", true},
      {"mailto:ana@example.org?subject=Informe&body=adjunto", true},
      // A mail program honours "attach": a link must not send out a file.
      {"mailto:ana@example.org?attach=/etc/passwd", false},
      {"mailto:ana@example.org?subject=x&ATTACHMENT=%2Fetc%2Fpasswd", false},
      {"mailto:ana@example.org?%61ttach=/etc/passwd", false},
      {"tel:+34600000000", true},
      {"https:", false},
      {"https:/example.org", false},
      {"mailto:", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"data:text/html,<p>x</p>", false},
      {"quorvel://localhost/index.html", false},
      {"/relative/path", false},
      {"-https://x", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_external_link(c.uri), c.external) << c.uri;
}

TEST(WebRules, AssetPathsComeOnlyFromOurOrigin) {
  struct Case {
    const char* uri;
    const char* path;
  };
  const Case cases[] = {
      {"quorvel://localhost/", "/index.html"},
      {"quorvel://localhost", "/index.html"},
      {"quorvel://localhost/index.html", "/index.html"},
      {"quorvel://localhost/assets/app-1a2b.js?v=3#top", "/assets/app-1a2b.js"},
      {"quorvel://localhost.example/assets/a.js", ""},
      {"quorvel://localhost:8080/index.html", ""},
      {"https://localhost/index.html", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(asset_path(c.uri), c.path) << c.uri;
}

TEST(WebRules, TextsBecomeStringLiteralsThatCannotEscapeTheirScript) {
  EXPECT_EQ(js_string("main"), "\"main\"");
  EXPECT_EQ(js_string("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(js_string("l1\nl2\t\x01"), "\"l1\\u000al2\\u0009\\u0001\"");
  EXPECT_EQ(js_string("</script><b>"), "\"\\u003c/script>\\u003cb>\"");
  EXPECT_EQ(js_string("x\u2028y\u2029"), "\"x\\u2028y\\u2029\"");
  EXPECT_EQ(js_string("Reunión €"), "\"Reunión €\"");
  EXPECT_EQ(js_string("\xE2\x80"), "\"\xE2\x80\"");  // a cut-off sequence stays as it is
}

TEST(WebRules, DoublePressesAreTwoQuickNearPressesAndNoMore) {
  const Press first = next_press(Press{}, 1000, 50, 50, 400, 5);
  EXPECT_TRUE(first.valid);
  EXPECT_FALSE(first.second_of_double);
  const Press second = next_press(first, 1300, 53, 48, 400, 5);
  EXPECT_TRUE(second.second_of_double);
  // A third quick press starts a new pair instead of toggling the window back.
  const Press third = next_press(second, 1500, 53, 48, 400, 5);
  EXPECT_FALSE(third.second_of_double);
  EXPECT_TRUE(next_press(third, 1600, 53, 48, 400, 5).second_of_double);

  EXPECT_FALSE(next_press(first, 1401, 50, 50, 400, 5).second_of_double);  // too late
  EXPECT_FALSE(next_press(first, 1100, 56, 50, 400, 5).second_of_double);  // too far
  EXPECT_FALSE(next_press(Press{}, 0, 0, 0, 400, 5).second_of_double);     // nothing before
  // The display server's clock may wrap around between the two presses.
  const Press late = next_press(Press{}, 0xFFFFFF00u, 5, 5, 400, 5);
  EXPECT_TRUE(next_press(late, 0x00000010u, 5, 5, 400, 5).second_of_double);
}

// A page whose process ends is loaded again, but one that ends at every load is given up after three
// ends within a minute; an end a minute after the first one counts anew.
TEST(WebRules, APageIsLoadedAgainAfterItsProcessEndsUntilItKeepsEnding) {
  using namespace std::chrono_literals;
  const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
  PageRestarts restarts;
  EXPECT_TRUE(restarts.allow(t0));
  EXPECT_TRUE(restarts.allow(t0 + 10s));
  EXPECT_TRUE(restarts.allow(t0 + 20s));
  EXPECT_FALSE(restarts.allow(t0 + 30s));
  EXPECT_FALSE(restarts.allow(t0 + 59s));
  EXPECT_TRUE(restarts.allow(t0 + 60s));   // the first end is a minute old
  EXPECT_FALSE(restarts.allow(t0 + 61s));  // the ends at 10 s, 20 s and 60 s are within the minute
  EXPECT_TRUE(restarts.allow(t0 + 5min));
}

// The events waiting for a page are bounded by their count and by their size, whichever comes first,
// and come out in the order they went in, leaving none behind.
TEST(WaitingEvents, AreBoundedByCountAndSizeAndComeOutInTheirOrder) {
  struct Case {
    const char* what;
    std::size_t count;
    std::size_t size;
  };
  for (const Case& c : {Case{"many small events", WaitingEvents::kMaxCount, 10},
                        Case{"a few large ones", 4, WaitingEvents::kMaxBytes / 4}}) {
    WaitingEvents waiting;
    for (std::size_t i = 0; i < c.count; ++i) {
      EXPECT_FALSE(waiting.full()) << c.what << " " << i;
      waiting.add(std::to_string(i) + std::string(c.size, ' '));
    }
    EXPECT_TRUE(waiting.full()) << c.what;
    const std::vector<std::string> taken = waiting.take();
    ASSERT_EQ(taken.size(), c.count) << c.what;
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_TRUE(taken[i].starts_with(std::to_string(i) + " ")) << c.what;
    EXPECT_FALSE(waiting.full()) << c.what;
    EXPECT_TRUE(waiting.take().empty()) << c.what;
  }
}

// A render node is what a GPU offers; a folder with only the primary node, or none at all, has none.
TEST(WebRules, AGpuIsARenderNodeInTheGraphicsDevices) {
  quorvel::testing::TempDir dri("quorvel-dri");
  EXPECT_FALSE(has_render_node(dri.path() / "missing"));
  EXPECT_FALSE(has_render_node(dri.path()));
  std::ofstream(dri.path() / "card0");
  EXPECT_FALSE(has_render_node(dri.path()));
  std::ofstream(dri.path() / "renderD128");
  EXPECT_TRUE(has_render_node(dri.path()));
}

TEST(Notifications, BodiesAreEscapedForMarkupServers) {
  EXPECT_EQ(escape_markup("Pagar <b>luz</b> & \"agua\""), "Pagar &lt;b&gt;luz&lt;/b&gt; &amp; &quot;agua&quot;");
  EXPECT_EQ(escape_markup("Reunión 10:00"), "Reunión 10:00");
}

TEST(Notifications, ToastSoundsMapToSoundThemeNames) {
  EXPECT_EQ(sound_hint(std::nullopt), (SoundHint{std::nullopt, true}));
  EXPECT_EQ(sound_hint("Reminder"), (SoundHint{"alarm-clock-elapsed", false}));
  EXPECT_EQ(sound_hint("Mail"), (SoundHint{"message-new-email", false}));
  EXPECT_EQ(sound_hint("IM"), (SoundHint{"message-new-instant", false}));
  // An unknown name plays the default sound rather than none.
  EXPECT_EQ(sound_hint("Looping.Alarm"), sound_hint("Default"));
  EXPECT_FALSE(sound_hint("SMS").suppress);
}

TEST(TrayMenu, LayoutListsTheItemsInOrderUnderTheRoot) {
  const std::vector<TrayMenuItem> items{{"show", "Mostrar", true}, {"widget", "Mostrar widget", true}, {"quit", "Salir", false}};
  GVariant* layout = g_variant_ref_sink(dbus_menu_layout(items, 7));
  EXPECT_STREQ(g_variant_get_type_string(layout), "(u(ia{sv}av))");
  gchar* text = g_variant_print(layout, FALSE);
  EXPECT_STREQ(text,
               "(7, (0, {'children-display': <'submenu'>}, ["
               "<(1, {'label': <'Mostrar'>, 'enabled': <true>, 'visible': <true>}, @av [])>, "
               "<(2, {'label': <'Mostrar widget'>, 'enabled': <true>, 'visible': <true>}, @av [])>, "
               "<(3, {'label': <'Salir'>, 'enabled': <false>, 'visible': <true>}, @av [])>]))");
  g_free(text);
  g_variant_unref(layout);

  EXPECT_EQ(dbus_menu_item_id(items, 1), "show");
  EXPECT_EQ(dbus_menu_item_id(items, 3), "quit");
  EXPECT_EQ(dbus_menu_item_id(items, 0), "");  // the root is no item
  EXPECT_EQ(dbus_menu_item_id(items, 4), "");
  EXPECT_EQ(dbus_menu_item_id(items, -1), "");
}

TEST(Screen, LogicalAndPhysicalPixelsFollowTheMonitorScale) {
  EXPECT_EQ(to_physical(GdkRectangle{10, 20, 300, 400}, 2), (Rect{20, 40, 600, 800}));
  EXPECT_EQ(to_physical(GdkRectangle{-1920, 0, 1920, 1080}, 1), (Rect{-1920, 0, 1920, 1080}));
  EXPECT_EQ(to_logical(Point{300, 301}, 2), (Point{150, 151}));
  EXPECT_EQ(to_logical(Point{-300, 40}, 1.5), (Point{-200, 27}));
  EXPECT_EQ(to_logical(Point{5, 6}, 0), (Point{5, 6}));  // an unknown scale counts as 1
}

TEST(WebHelpers, ProcessStatusLinesAreReadUpToTheLastParenthesis) {
  struct Case {
    const char* text;
    std::optional<ProcessStat> stat;
  };
  const Case cases[] = {
      {"4242 (WebKitNetworkPr) S 4200 4200 4200 0 -1 4194560 2367", ProcessStat{"WebKitNetworkPr", 'S', 4200}},
      {"7 (WebKitWebProces) Z 1 7 7 0 -1", ProcessStat{"WebKitWebProces", 'Z', 1}},
      // A name may hold spaces and parentheses of its own.
      {"9 (a (b) c) R 3 9 9", ProcessStat{"a (b) c", 'R', 3}},
      {"9 (x) R 3", ProcessStat{"x", 'R', 3}},
      {"", std::nullopt},
      {"9 x R 3 9", std::nullopt},
      {"9 (x) R", std::nullopt},
      {"9 (x) R -", std::nullopt},
      {"9 (x) R 3x 9", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<ProcessStat> got = parse_process_stat(c.text);
    ASSERT_EQ(got.has_value(), c.stat.has_value());
    if (!got) continue;
    EXPECT_EQ(got->name, c.stat->name);
    EXPECT_EQ(got->state, c.stat->state);
    EXPECT_EQ(got->parent, c.stat->parent);
  }
}

TEST(WebHelpers, OnlyLiveWebKitChildrenOfTheProcessCount) {
  quorvel::testing::TempDir proc("quorvel-proc");
  const auto put = [&](const char* pid, const std::string& stat) {
    std::filesystem::create_directories(proc.path() / pid);
    std::ofstream(proc.path() / pid / "stat") << stat;
  };
  put("11", "11 (WebKitWebProces) S 10 11 11 0 -1");
  put("12", "12 (WebKitNetworkPr) S 10 12 12 0 -1");
  put("13", "13 (WebKitWebProces) Z 10 13 13 0 -1");  // ended, not reaped yet
  put("14", "14 (paplay) S 10 14 14 0 -1");           // a child, but none of WebKit's
  put("15", "15 (WebKitWebProces) S 99 15 15 0 -1");  // another application's
  // A status that cannot be read, as for a process that ends while it is read: skipped.
  std::filesystem::create_directories(proc.path() / "16" / "stat");
  std::filesystem::create_directories(proc.path() / "self");
  std::filesystem::create_directories(proc.path() / "sys");
  std::vector<pid_t> live = live_web_helpers(10, proc.path());
  std::sort(live.begin(), live.end());
  EXPECT_EQ(live, (std::vector<pid_t>{11, 12}));
  EXPECT_TRUE(live_web_helpers(10, proc.path() / "missing").empty());
}

// A local storage file as WebKit writes it: each value UTF-16 (little-endian) in a blob; `sql` may
// add to it (or, for a file that is not WebKit's, be all there is).
void write_storage(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int done = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  sqlite3_close(db);
  ASSERT_EQ(done, SQLITE_OK) << (error != nullptr ? error : "");
}

const std::string kItemTable = "CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB NOT NULL ON CONFLICT FAIL);";

TEST(StorageSeal, IsFoundOnlyWhereItsOwnValueIsCommitted) {
  // "ab12" in UTF-16LE.
  const std::string sealed = "INSERT INTO ItemTable VALUES ('quorvel.closing', x'610062003100320000');";
  struct Case {
    const char* name;
    const char* file;
    std::string sql;
    bool found;
  };
  const std::vector<Case> cases{
      {"the seal", "quorvel_localhost_0.localstorage", kItemTable + "INSERT INTO ItemTable VALUES ('quorvel.closing', x'6100620031003200');", true},
      {"an earlier end's seal", "quorvel_localhost_0.localstorage", kItemTable + "INSERT INTO ItemTable VALUES ('quorvel.closing', x'6100620031003300');", false},
      {"the seal with a byte more", "quorvel_localhost_0.localstorage", kItemTable + sealed, false},
      {"the seal's value under another key", "quorvel_localhost_0.localstorage", kItemTable + "INSERT INTO ItemTable VALUES ('quorvel.tasks', x'6100620031003200');", false},
      {"a file that is not local storage", "notes.sqlite", kItemTable + "INSERT INTO ItemTable VALUES ('quorvel.closing', x'6100620031003200');", false},
      {"a database of another kind", "quorvel_localhost_0.localstorage", "CREATE TABLE other (key TEXT);", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    quorvel::testing::TempDir dir("quorvel-seal");
    write_storage(dir.path() / c.file, c.sql);
    EXPECT_EQ(storage_holds_seal(dir.path(), "ab12"), c.found);
  }
  quorvel::testing::TempDir empty("quorvel-seal");
  EXPECT_FALSE(storage_holds_seal(empty.path() / "missing", "ab12"));
}

TEST(StorageSeal, CountsOnlyOnceTheWriterHasCommittedIt) {
  // As the network process does: the seal written inside a transaction it commits later.
  quorvel::testing::TempDir dir("quorvel-seal");
  const auto file = dir.path() / "quorvel_localhost_0.localstorage";
  write_storage(file, kItemTable);
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN; INSERT INTO ItemTable VALUES ('quorvel.closing', x'6100620031003200');", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_FALSE(storage_holds_seal(dir.path(), "ab12"));
  ASSERT_EQ(sqlite3_exec(writer, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_TRUE(storage_holds_seal(dir.path(), "ab12"));
  sqlite3_close(writer);
}

TEST(StorageSeal, IsNewAtEachEndAndStoredByTheScriptAsItIs) {
  const std::string first = new_storage_seal();
  const std::string second = new_storage_seal();
  EXPECT_EQ(first.size(), 32U);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(first, second);
  EXPECT_EQ(storage_seal_script(first), "try { localStorage.setItem('quorvel.closing', '" + first + "'); } catch (e) {}");
}

TEST(WindowState, ItsTextReadsBackAndAnyOtherShapeIsRefused) {
  for (const WindowState& state : {WindowState{-40, 12, 1280, 800, false}, WindowState{0, 0, 880, 640, true}})
    EXPECT_EQ(parse_window_state(window_state_text(state)), state);
  EXPECT_EQ(window_state_text({10, 20, 300, 400, true}), "10 20 300 400 1\n");
  for (const char* bad : {"", "10 20 300 400", "10 20 300 400 1 9", "10 20 0 400 0", "10 20 300 -1 0", "10 20 40000 400 0",
                          "10 20 300 400 yes", "10 20 3e2 400 0", "x 20 300 400 0"})
    EXPECT_EQ(parse_window_state(bad), std::nullopt) << bad;
  EXPECT_EQ(window_state_file("main"), "window-main.state");
}

}  // namespace
}  // namespace quorvel::platform::gtk
