// The web views with real WebKit on a real X server: the label script, commands and their replies,
// events to every view, refused navigation, intercepted links and the page's notifications.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <webkit2/webkit2.h>

#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/page_language.hpp"
#include "platform/gtk/waiting_events.hpp"
#include "platform/gtk/web_windows.hpp"

namespace quorvel::platform::gtk {
namespace {

// What the pages told the test, in arrival order: (window label, report JSON).
struct Reports {
  std::vector<std::pair<std::string, std::string>> items;
  std::string text() const {
    std::string out;
    for (const auto& [l, j] : items) out += l + ": " + j + "\n";
    return out;
  }
  // Compared as JSON values: the order of an object's members may change on the way.
  bool has(const std::string& label, const std::string& json) const {
    for (const auto& [l, j] : items) {
      if (l == label && nlohmann::json::parse(j) == nlohmann::json::parse(json)) return true;
    }
    return false;
  }
};

WindowPlan window(const std::string& label) {
  WindowPlan spec;
  spec.label = label;
  spec.title = label;
  spec.url = "index.html";
  spec.size = {300, 260};
  spec.resizable = label != "detail";
  spec.center = label == "login";
  return spec;
}

class WebWindowsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gdk_set_allowed_backends("x11");
    // As the program starts: the pages' language before GTK and the web processes start.
    speak_the_pages_language();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs an X display";
    adopt_main_thread();
  }

  // Builds the windows with a page whose script is `script`; the page reports with report(value).
  // The pages of the windows `when_shown` load once their window is first shown.
  void open(std::vector<std::string> labels, const std::string& script, const std::string& body = "",
            std::vector<std::string> when_shown = {}) {
    page_ = "<!doctype html><html><head><meta charset='utf-8'></head><body>" + body + "<script>"
            "const host = window.webkit.messageHandlers.quorvel;"
            "function report(value) { return host.postMessage({cmd: 'report', args: value}); }"
            "window.__quorvelReceive = (name, payload) => report({received: name, payload});" +
            script + "</script></body></html>";
    AppPlan app;
    for (const auto& l : labels) app.windows.push_back(window(l));
    app.capability = capability;
    app.pages_loaded_when_shown = std::move(when_shown);
    app.assets = [this](const std::string& path) -> std::optional<Asset> {
      const std::string* served = path == "/index.html" ? &page_ : path == "/frame.html" ? &frame_page : nullptr;
      if (served == nullptr || served->empty()) return std::nullopt;
      return Asset{std::vector<std::uint8_t>(served->begin(), served->end()), "text/html"};
    };
    WebHooks hooks;
    hooks.on_command = [this](CommandCall call) {
      if (call.name == "report") {
        reports_.items.emplace_back(call.label, call.args.json);
        call.responder.resolve("null");
        return;
      }
      calls_.push_back(call.name + " " + call.args.json);
      if (on_command) on_command(std::move(call));
    };
    hooks.on_notification = [this](const std::string& title, const std::string& body) {
      notifications_.push_back(title + "|" + body);
    };
    hooks.open_external = [this](const std::string& uri) { opened_.push_back(uri); };
    windows_ = std::make_unique<WebWindows>(app, std::nullopt, std::move(hooks));
  }

  // Runs the main loop until `done` holds or 60 s have passed.
  bool run_until(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  void TearDown() override { windows_.reset(); }

  // What the page of the window reported, in order.
  std::vector<std::string> received(const std::string& label) const {
    std::vector<std::string> out;
    for (const auto& [l, json] : reports_.items) {
      if (l == label) out.push_back(json);
    }
    return out;
  }

  std::string page_;
  // What the origin serves as /frame.html, when a test sets it.
  std::string frame_page;
  std::unique_ptr<WebWindows> windows_;
  Reports reports_;
  std::vector<std::string> calls_;
  std::vector<std::string> notifications_;
  std::vector<std::string> opened_;
  std::function<void(CommandCall)> on_command;
  // Every host operation for the six windows, as the product's capability grants them.
  config::Capability capability = [] {
    config::Capability c;
    c.windows = {"main", "widget", "quickadd", "alarm", "detail", "login"};
    for (const auto& op : config::kHostOperations) c.permissions.emplace_back(op.grant);
    return c;
  }();
};

TEST_F(WebWindowsTest, EachPageKnowsItsLabelAndCommandsNameTheirWindow) {
  open({"main", "login", "widget"}, "report({label: window.__QUORVEL_LABEL__});");
  ASSERT_TRUE(run_until([&] { return reports_.items.size() == 3; }));
  for (const char* label : {"main", "login", "widget"}) {
    EXPECT_TRUE(reports_.has(label, std::string("{\"label\":\"") + label + "\"}")) << reports_.text();
  }
}

// A view whose first load ends before anything of it came (stopped here as it starts; on a busy
// machine such a load was seen to vanish) has no address and would stay blank: it is loaded again.
TEST_F(WebWindowsTest, APageWhoseLoadWasDroppedIsLoadedAgain) {
  open({"main", "login", "widget"}, "report({label: window.__QUORVEL_LABEL__});");
  auto* main_view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(windows_->find("main"))));
  bool started = false;
  g_signal_connect(main_view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer started) {
                     if (event != WEBKIT_LOAD_STARTED || *static_cast<bool*>(started)) return;
                     *static_cast<bool*>(started) = true;
                     webkit_web_view_stop_loading(view);
                   }),
                   &started);
  ASSERT_TRUE(run_until([&] { return started; }));
  ASSERT_TRUE(run_until([&] { return reports_.items.size() == 3; })) << reports_.text();
  for (const char* label : {"main", "login", "widget"}) {
    EXPECT_TRUE(reports_.has(label, std::string("{\"label\":\"") + label + "\"}")) << reports_.text();
  }
}

// The same when no other page loads after the drop: the views are checked again each second until
// each has its page. (The app's own watch of this view's loads is blocked here, so only that check
// can find the dropped load.)
TEST_F(WebWindowsTest, ADroppedLoadIsFoundWithoutAnotherPageLoading) {
  open({"main"}, "report({label: window.__QUORVEL_LABEL__});");
  auto* main_view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(windows_->find("main"))));
  const guint load_changed = g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW);
  while (const gulong handler = g_signal_handler_find(main_view, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED),
                                                     load_changed, 0, nullptr, nullptr, nullptr)) {
    g_signal_handler_block(main_view, handler);
  }
  bool stopped = false;
  g_signal_connect(main_view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer stopped) {
                     if (event != WEBKIT_LOAD_STARTED || *static_cast<bool*>(stopped)) return;
                     *static_cast<bool*>(stopped) = true;
                     webkit_web_view_stop_loading(view);
                   }),
                   &stopped);
  ASSERT_TRUE(run_until([&] { return reports_.items.size() == 1; })) << reports_.text();
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(reports_.has("main", "{\"label\":\"main\"}")) << reports_.text();
}

// Where the X server has a window now, in GDK's units; none while it is not on the screen.
std::optional<std::pair<int, int>> placed(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window == nullptr || !gdk_window_is_viewable(gdk_window)) return std::nullopt;
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk_window, &frame);
  return std::pair{frame.x, frame.y};
}

// A window that is not centred on each show comes back where it stood when it was hidden, also after
// moves and new sizes while shown (under load GTK was seen to map the widget again at the place set
// before its first show).
TEST_F(WebWindowsTest, AWindowShownAgainStandsWhereItWasMovedTo) {
  open({"widget"}, "");
  GtkWindow* widget = windows_->find("widget");
  gtk_window_move(widget, 490, 10);
  gtk_widget_show(GTK_WIDGET(widget));
  ASSERT_TRUE(run_until([&] { return placed(widget) == std::pair{490, 10}; }));
  // As the widget's tab does: snapped to the top, then dragged to the left side, a new size each time.
  windows_->set_size("widget", 268, 76);
  gtk_window_move(widget, 506, 0);
  ASSERT_TRUE(run_until([&] { return placed(widget) == std::pair{506, 0}; }));
  windows_->set_size("widget", 84, 268);
  gtk_window_move(widget, 0, 466);
  ASSERT_TRUE(run_until([&] { return placed(widget) == std::pair{0, 466}; }));
  windows_->hide("widget");
  ASSERT_TRUE(run_until([&] { return !placed(widget); }));
  gtk_widget_show(GTK_WIDGET(widget));
  ASSERT_TRUE(run_until([&] { return placed(widget).has_value(); }));
  // Whatever GTK does later in the show comes out by now.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  run_until([&] { return std::chrono::steady_clock::now() > until; });
  EXPECT_EQ(placed(widget), (std::pair{0, 466}));
}

TEST_F(WebWindowsTest, RepliesSettleThePromiseFromAnyThread) {
  on_command = [](CommandCall call) {
    // Answered later, from a thread of its own, as the asynchronous commands are.
    std::thread([call] {
      if (call.name == "echo") call.responder.resolve(call.args.json);
      if (call.name == "fail") call.responder.reject("No se pudo leer (motivo \"x\")");
      if (call.name == "bad") call.responder.resolve("{not json");
    }).detach();
  };
  open({"main"},
       "(async () => {"
       "  const echoed = await host.postMessage({cmd: 'echo', args: {list: [1, 'é', null], nested: {ok: true}}});"
       "  await report({echoed});"
       "  try { await host.postMessage({cmd: 'fail', args: {}}); } catch (e) { await report({error: e.message}); }"
       "  try { await host.postMessage({cmd: 'bad'}); } catch (e) { await report({bad: typeof e.message}); }"
       "  try { await host.postMessage({args: {}}); } catch (e) { await report({nameless: typeof e.message}); }"
       "})();");
  ASSERT_TRUE(run_until([&] { return reports_.items.size() == 4; }));
  EXPECT_TRUE(reports_.has("main", "{\"echoed\":{\"list\":[1,\"é\",null],\"nested\":{\"ok\":true}}}")) << reports_.text();
  EXPECT_EQ(reports_.items[1].second, "{\"error\":\"No se pudo leer (motivo \\\"x\\\")\"}");
  EXPECT_EQ(reports_.items[2].second, "{\"bad\":\"string\"}");
  EXPECT_EQ(reports_.items[3].second, "{\"nameless\":\"string\"}");
  // A command without arguments reaches the handler with an empty object.
  ASSERT_EQ(calls_.size(), 3u);
  EXPECT_EQ(nlohmann::json::parse(calls_[0].substr(5)), nlohmann::json::parse("{\"list\":[1,\"é\",null],\"nested\":{\"ok\":true}}"));
  EXPECT_EQ(calls_[0].substr(0, 5), "echo ");
  EXPECT_EQ(calls_[1], "fail {}");
  EXPECT_EQ(calls_[2], "bad {}");
}

TEST_F(WebWindowsTest, EventsReachEveryWindowTheSenderIncluded) {
  open({"main", "widget"},
       "const receive = window.__quorvelReceive;"
       "window.__quorvelReceive = (name, payload) => {"
       "  receive(name, payload);"
       "  if (name === 'test:go' && window.__QUORVEL_LABEL__ === 'widget') {"
       "    host.postMessage({cmd: 'plugin:emit', args: {event: 'widget:toggle', payload: {id: 'a\"<\\/script>\\u2028', n: 2}}});"
       "  }"
       "};"
       "report('ready');");
  ASSERT_TRUE(run_until([&] { return reports_.items.size() == 2; }));

  // The back end's events reach every page; the widget answers this one with an event of its own.
  windows_->emit("test:go", "[{\"id\":\"m1\"}]");
  const std::string toggled = "{\"received\":\"widget:toggle\",\"payload\":{\"id\":\"a\\\"</script>\u2028\",\"n\":2}}";
  ASSERT_TRUE(run_until([&] { return reports_.has("main", toggled) && reports_.has("widget", toggled); })) << reports_.text();
  EXPECT_TRUE(reports_.has("main", "{\"received\":\"test:go\",\"payload\":[{\"id\":\"m1\"}]}"));
  EXPECT_TRUE(reports_.has("widget", "{\"received\":\"test:go\",\"payload\":[{\"id\":\"m1\"}]}"));
}

// Events sent while the pages load, before they have a document, and then while their scripts do
// not listen yet, are lost to none of them: each page takes them in their order once it listens.
TEST_F(WebWindowsTest, EventsSentBeforeAPageListensReachItOnceItDoes) {
  open({"main", "widget"},
       "const receive = window.__quorvelReceive;"
       "delete window.__quorvelReceive;"
       "setTimeout(() => {"
       "  window.__quorvelReceive = receive;"
       "  for (const [name, payload] of window.__quorvelWaiting || []) receive(name, payload);"
       "}, 300);");
  windows_->emit("test:first", "1");
  windows_->emit("test:second", "{\"n\":2}");
  ASSERT_TRUE(run_until([&] { return received("main").size() == 2 && received("widget").size() == 2; }))
      << reports_.text();
  for (const char* label : {"main", "widget"}) {
    const auto got = received(label);
    EXPECT_EQ(nlohmann::json::parse(got[0]), nlohmann::json::parse("{\"received\":\"test:first\",\"payload\":1}"));
    EXPECT_EQ(nlohmann::json::parse(got[1]), nlohmann::json::parse("{\"received\":\"test:second\",\"payload\":{\"n\":2}}"));
  }
}

// A window whose page loads when shown holds none while hidden, whatever is sent to it; once shown it
// loads, and the events sent before reach it, in their order.
TEST_F(WebWindowsTest, APageThatLoadsWhenShownHasNoneUntilThenAndMissesNoEvent) {
  open({"main", "widget"}, "report({label: window.__QUORVEL_LABEL__});", "", {"widget"});
  ASSERT_TRUE(run_until([&] { return reports_.has("main", "{\"label\":\"main\"}"); })) << reports_.text();
  windows_->emit("widget:edge", "\"left\"");
  windows_->emit("widget:wake", "null");
  auto* widget_view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(windows_->find("widget"))));
  // Every load's check for dropped loads has run by now; none of them loaded the hidden page.
  ASSERT_TRUE(run_until([&] { return !windows_->load_dropped_pages(); }));
  EXPECT_EQ(webkit_web_view_get_uri(widget_view), nullptr);
  EXPECT_TRUE(received("widget").empty()) << reports_.text();

  gtk_widget_show(GTK_WIDGET(windows_->find("widget")));
  ASSERT_TRUE(run_until([&] { return received("widget").size() == 3; })) << reports_.text();
  const auto got = received("widget");
  EXPECT_EQ(nlohmann::json::parse(got[0]), nlohmann::json::parse("{\"label\":\"widget\"}"));
  EXPECT_EQ(nlohmann::json::parse(got[1]), nlohmann::json::parse("{\"received\":\"widget:edge\",\"payload\":\"left\"}"));
  EXPECT_EQ(nlohmann::json::parse(got[2]), nlohmann::json::parse("{\"received\":\"widget:wake\",\"payload\":null}"));
}

// A window that is never shown would gather every event of the session: once as many wait as may,
// its page loads, hidden, and takes them all, in their order.
TEST_F(WebWindowsTest, APageThatWaitsForItsShowLoadsOnceTooManyEventsWaitForIt) {
  open({"main", "detail"}, "", "", {"detail"});
  const std::size_t count = WaitingEvents::kMaxCount;
  for (std::size_t i = 0; i < count - 1; ++i) windows_->emit("test:n", std::to_string(i));
  auto* detail_view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(windows_->find("detail"))));
  ASSERT_TRUE(run_until([&] { return received("main").size() == count - 1; })) << reports_.text();
  EXPECT_EQ(webkit_web_view_get_uri(detail_view), nullptr);
  windows_->emit("test:n", std::to_string(count - 1));
  ASSERT_TRUE(run_until([&] { return received("detail").size() == count; }));
  const auto got = received("detail");
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_EQ(nlohmann::json::parse(got[i]), (nlohmann::json{{"received", "test:n"}, {"payload", i}})) << i;
  }
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(windows_->find("detail"))));
}

// A centred window whose page loads at its first show stood centred at its first size; the first size
// its page asks for is centred again, as a page loaded before the show had it centred at the show.
TEST_F(WebWindowsTest, ACentredWindowLoadedAtItsShowIsCentredAtTheSizeItsPageAsksFor) {
  open({"main", "login"},
       "if (window.__QUORVEL_LABEL__ === 'login')"
       "  host.postMessage({cmd: 'plugin:set_size', args: {width: 300, height: 180}}).then(() => report('sized'));",
       "", {"login"});
  GtkWindow* login = windows_->find("login");
  gtk_widget_show(GTK_WIDGET(login));
  ASSERT_TRUE(run_until([&] { return !received("login").empty(); })) << reports_.text();
  GdkRectangle area{};
  gdk_monitor_get_workarea(gdk_display_get_monitor_at_window(gdk_display_get_default(), gtk_widget_get_window(GTK_WIDGET(login))), &area);
  const std::pair centred{area.x + (area.width - 300) / 2, area.y + (area.height - 180) / 2};
  ASSERT_TRUE(run_until([&] { return placed(login) == centred; }))
      << (placed(login) ? std::to_string(placed(login)->first) + "," + std::to_string(placed(login)->second) : "hidden");
}

TEST_F(WebWindowsTest, OtherPagesNeverLoad) {
  open({"main"},
       "window.open('https://example.org/popup');"
       "setTimeout(() => { location.href = 'http://127.0.0.1:9/away'; }, 50);"
       "setTimeout(() => { location.href = 'file:///etc/passwd'; }, 100);"
       "setTimeout(() => report({still: location.href}), 1500);");
  ASSERT_TRUE(run_until([&] { return !reports_.items.empty(); }));
  EXPECT_EQ(reports_.items, (std::vector<std::pair<std::string, std::string>>{
                                {"main", "{\"still\":\"quorvel://localhost/index.html\"}"}}));
  EXPECT_TRUE(opened_.empty());  // nothing a script asks for goes to the system
}

// Frames inside our page: one of our own origin, a sandboxed one (an opaque origin), a data: one and
// one of another server. Each would try the bridge and tell the page what it got. Only ours loads,
// and it finds no bridge: commands come from the top document alone.
TEST_F(WebWindowsTest, NoFrameBelowTheTopDocumentCanCallCommands) {
  const std::string probe = R"(<script>
      const say = (what) => parent.postMessage(what, '*');
      const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quorvel;
      if (!h) say('no bridge');
      else Promise.resolve(h.postMessage({cmd: 'open_url', args: {url: 'https://example.org/framed'}}))
        .then(() => say('answered'), (e) => say('refused: ' + (e && e.message)));
    </script>)";
  frame_page = probe;
  // Inside the page's own script element, "</script>" of the literal would end it.
  std::string literal = nlohmann::json(probe).dump();
  literal.replace(literal.find("</script>"), 2, "<\\/");
  open({"main"}, "const probe = " + literal + R"(;
    const seen = [];
    window.addEventListener('message', (e) => {
      seen.push(String(e.data));
      // Our own frame always answers; the others had as long to load and answer too.
      if (seen.length === 1) setTimeout(() => report({seen}), 1500);
    });
    const frame = (set) => { const f = document.createElement('iframe'); set(f); document.body.append(f); };
    frame((f) => { f.src = 'quorvel://localhost/frame.html'; });
    frame((f) => { f.sandbox = 'allow-scripts'; f.srcdoc = probe; });
    frame((f) => { f.src = 'data:text/html,' + encodeURIComponent(probe); });
    frame((f) => { f.src = 'http://127.0.0.1:9/framed'; });
  )");
  ASSERT_TRUE(run_until([&] { return !reports_.items.empty(); }));
  EXPECT_TRUE(reports_.has("main", R"({"seen":["no bridge"]})")) << reports_.text();
  EXPECT_TRUE(calls_.empty()) << calls_.front();
  EXPECT_TRUE(opened_.empty());
}

// Clicks with the real pointer (XTest through xdotool) on links of a shown window.
TEST_F(WebWindowsTest, ClickedLinksOpenExternallyWhenTheyAskForANewWindowOrCarryCtrlOrShift) {
  open({"main"}, "report('ready');",
       "<style>body{margin:0} a{display:block;height:40px;font-size:30px}</style>"
       "<a href='https://example.org/new' target='_blank'>a</a>"
       "<a href='mailto:ana@example.org'>b</a>"
       "<a href='https://example.org/plain'>c</a>"
       "<a href='file:///etc/passwd' target='_blank'>d</a>"
       "<a href='tel:+34600000000'>e</a>");
  GtkWindow* w = windows_->find("main");
  ASSERT_NE(w, nullptr);
  gtk_window_move(w, 50, 50);
  gtk_widget_show(GTK_WIDGET(w));
  ASSERT_TRUE(run_until([&] { return !reports_.items.empty() && gtk_widget_get_mapped(GTK_WIDGET(w)); }));
  gint x = 0;
  gint y = 0;
  ASSERT_TRUE(run_until([&] {
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(w)), &x, &y);
    return x > 0;
  }));
  // Clicks a row; waits until `opened` links went to the system (or a moment when none should).
  auto click = [&](int row, const char* modifier, std::size_t opened) {
    std::string command = "xdotool mousemove --sync " + std::to_string(x + 10) + " " + std::to_string(y + 40 * row + 20);
    command += modifier != nullptr ? std::string(" keydown ") + modifier + " click 1 keyup " + modifier : " click 1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    ASSERT_TRUE(run_until([&] { return opened_.size() == opened && std::chrono::steady_clock::now() > until; }))
        << "row " << row << ": " << testing::PrintToString(opened_);
  };
  click(0, nullptr, 1);  // asks for a new window
  click(1, "ctrl", 2);   // a mail address with Ctrl
  click(2, nullptr, 2);  // a plain click on a web link: refused, stays here
  click(3, nullptr, 2);  // a file link asking for a new window: not ours to open
  click(4, "shift", 3);  // a telephone number with Shift
  EXPECT_EQ(opened_, (std::vector<std::string>{"https://example.org/new", "mailto:ana@example.org", "tel:+34600000000"}));
  EXPECT_STREQ(webkit_web_view_get_uri(WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(w)))), "quorvel://localhost/index.html");
}

// A press on a drag region moves the window with the real pointer until the button is released.
TEST_F(WebWindowsTest, StartDraggingMovesTheWindowWithThePointer) {
  open({"widget"},
       "document.getElementById('bar').addEventListener('mousedown', (e) => {"
       "  if (e.button === 0) host.postMessage({cmd: 'plugin:start_dragging', args: {}}).then(() => report('dragging'));"
       "});"
       "report('ready');",
       "<style>body{margin:0} #bar{height:60px;background:#345}</style><div id='bar'></div>");
  GtkWindow* w = windows_->find("widget");
  ASSERT_NE(w, nullptr);
  gtk_window_move(w, 40, 40);
  gtk_widget_show(GTK_WIDGET(w));
  gint x = 0;
  gint y = 0;
  ASSERT_TRUE(run_until([&] {
    if (reports_.items.empty() || !gtk_widget_get_mapped(GTK_WIDGET(w))) return false;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(w)), &x, &y);
    return x > 0;
  }));
  auto xdotool = [&](const std::string& args) {
    ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    run_until([&] { return std::chrono::steady_clock::now() > until; });
  };
  xdotool("mousemove --sync " + std::to_string(x + 20) + " " + std::to_string(y + 20) + " mousedown 1");
  // The drag follows the pointer once the host has taken the page's request.
  ASSERT_TRUE(run_until([&] { return reports_.items.size() == 2; })) << reports_.text();
  for (int step = 1; step <= 5; ++step) {
    xdotool("mousemove --sync " + std::to_string(x + 20 + 20 * step) + " " + std::to_string(y + 20 + 12 * step));
  }
  xdotool("mouseup 1");
  gint moved_x = 0;
  gint moved_y = 0;
  EXPECT_TRUE(run_until([&] {
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(w)), &moved_x, &moved_y);
    return moved_x == x + 100 && moved_y == y + 60;
  })) << "from " << x << "," << y << " to " << moved_x << "," << moved_y;
}

TEST_F(WebWindowsTest, ThePageNotificationObjectGoesToTheNotifier) {
  open({"main"},
       "report({permission: Notification.permission});"
       "host.postMessage({cmd: 'plugin:notification_permission', args: {}}).then(p => report({asked: p}));"
       "new Notification('Tarea vencida', {body: 'Pagar <b>luz</b> & agua'});");
  ASSERT_TRUE(run_until([&] { return reports_.items.size() == 2 && notifications_.size() == 1; })) << reports_.text();
  EXPECT_TRUE(reports_.has("main", "{\"permission\":\"granted\"}"));
  EXPECT_TRUE(reports_.has("main", "{\"asked\":\"granted\"}"));
  EXPECT_EQ(notifications_, std::vector<std::string>{"Tarea vencida|Pagar <b>luz</b> & agua"});
}

TEST_F(WebWindowsTest, HostOperationsTheCapabilityDoesNotGrantAreRefused) {
  capability.windows = {"main"};
  std::erase(capability.permissions, "core:window:allow-set-size");
  const std::string script =
      "const ask = (cmd, args) => host.postMessage({cmd, args}).then(() => 'ok', e => String(e.message || e));"
      "Promise.all([ask('plugin:set_size', {width: 200, height: 200}), ask('plugin:emit', {event: 'x:y', payload: 1}),"
      " ask('plugin:notify', {title: 't', body: 'b'})]).then(r => report(r));";
  open({"main", "widget"}, script);
  const char* main_answers = R"(["plugin:set_size is not allowed in the window main","ok","ok"])";
  const char* widget_answers = R"(["plugin:set_size is not allowed in the window widget",)"
                               R"("plugin:emit is not allowed in the window widget",)"
                               R"("plugin:notify is not allowed in the window widget"])";
  // Besides the answers, the main window's event reaches both pages.
  ASSERT_TRUE(run_until([&] { return reports_.has("main", main_answers) && reports_.has("widget", widget_answers); }))
      << reports_.text();
  EXPECT_EQ(notifications_, std::vector<std::string>{"t|b"});
}

TEST_F(WebWindowsTest, SetSizeResizesAlsoWindowsTheUserCannotResize) {
  open({"detail"}, "host.postMessage({cmd: 'plugin:set_size', args: {width: 321, height: 234}}).then(() => report('sized'));");
  ASSERT_TRUE(run_until([&] { return !reports_.items.empty(); }));
  GtkWindow* w = windows_->find("detail");
  ASSERT_NE(w, nullptr);
  gtk_widget_show(GTK_WIDGET(w));
  gint width = 0;
  gint height = 0;
  ASSERT_TRUE(run_until([&] {
    gtk_window_get_size(w, &width, &height);
    return width == 321 && height == 234;
  })) << width << "x" << height;
}

}  // namespace
}  // namespace quorvel::platform::gtk

namespace quorvel::platform::gtk {
namespace {

// The application's own dialog of a page's question: none, or the one modal to `parent`.
GtkDialog* script_dialog_of(GtkWindow* parent) {
  GList* all = gtk_window_list_toplevels();
  GtkDialog* found = nullptr;
  for (GList* l = all; l != nullptr; l = l->next) {
    auto* w = GTK_WINDOW(l->data);
    if (GTK_IS_MESSAGE_DIALOG(w) && gtk_widget_get_visible(GTK_WIDGET(w)) && gtk_window_get_transient_for(w) == parent) {
      found = GTK_DIALOG(w);
    }
  }
  g_list_free(all);
  return found;
}

std::vector<std::string> button_labels(GtkDialog* dialog) {
  std::vector<std::string> labels;
  GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_dialog_get_action_area(dialog)));
  for (GList* l = children; l != nullptr; l = l->next) {
    if (GTK_IS_BUTTON(l->data)) labels.emplace_back(gtk_button_get_label(GTK_BUTTON(l->data)));
  }
  g_list_free(children);
  return labels;
}

std::string message_of(GtkDialog* dialog) {
  gchar* text = nullptr;
  g_object_get(dialog, "text", &text, nullptr);
  std::string out = text != nullptr ? text : "";
  g_free(text);
  return out;
}

TEST_F(WebWindowsTest, TheEngineSpeaksThePagesLanguageWhateverTheLocale) {
  // The test runs under the C locale (see its CMake entry).
  open({"main"},
       "const link = document.querySelector('input[type=url]'); link.value = 'sala grande';"
       "const must = document.querySelector('input[required]');"
       "report({language: navigator.language, link: link.validationMessage, required: must.validationMessage});",
       "<input type='url'><input required>");
  ASSERT_TRUE(run_until([&] { return reports_.items.size() == 1; }));
  const auto report = nlohmann::json::parse(reports_.items[0].second);
  EXPECT_EQ(report["language"], "es") << report.dump();
  EXPECT_EQ(report["link"], "Introduzca un URL") << report.dump();
  EXPECT_NE(report["required"], "Fill out this field") << report.dump();
}

TEST_F(WebWindowsTest, ScriptDialogsAreTheApplicationsOwnInSpanishAndAnswerThePage) {
  // Each question is asked once the previous one is answered; the page reports every answer.
  open({"main"},
       "(async () => {"
       "  await report({confirmed: confirm('¿Cerrar sesión?')});"
       "  await report({confirmed: confirm('¿Cerrar sesión?')});"
       "  alert('Hecho');"
       "  await report({alerted: true});"
       "  await report({prompted: prompt('Nombre', 'Ana')});"
       "  await report({prompted: prompt('Nombre', 'Ana')});"
       "})();");
  GtkWindow* main = windows_->find("main");
  gtk_widget_show(GTK_WIDGET(main));
  struct Step {
    std::string message;
    std::vector<std::string> buttons;
    gint response;
    std::string report;
  };
  const std::vector<Step> steps = {
      {"¿Cerrar sesión?", {"Cancelar", "Aceptar"}, GTK_RESPONSE_CANCEL, "{\"confirmed\":false}"},
      {"¿Cerrar sesión?", {"Cancelar", "Aceptar"}, GTK_RESPONSE_ACCEPT, "{\"confirmed\":true}"},
      {"Hecho", {"Aceptar"}, GTK_RESPONSE_DELETE_EVENT, "{\"alerted\":true}"},
      {"Nombre", {"Cancelar", "Aceptar"}, GTK_RESPONSE_ACCEPT, "{\"prompted\":\"Ana\"}"},
      {"Nombre", {"Cancelar", "Aceptar"}, GTK_RESPONSE_CANCEL, "{\"prompted\":null}"},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    GtkDialog* dialog = nullptr;
    ASSERT_TRUE(run_until([&] { return (dialog = script_dialog_of(main)) != nullptr; })) << "step " << i;
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Quorvel");
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
    EXPECT_EQ(message_of(dialog), step.message);
    EXPECT_EQ(button_labels(dialog), step.buttons);
    gtk_dialog_response(dialog, step.response);
    ASSERT_TRUE(run_until([&] { return reports_.items.size() == i + 1; })) << reports_.text();
    EXPECT_TRUE(reports_.has("main", step.report)) << reports_.text();
  }
}

}  // namespace
}  // namespace quorvel::platform::gtk
