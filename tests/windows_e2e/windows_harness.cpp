// The desktop program with every subsystem, on the real GTK desktop, driven line by line from its
// standard input for the end-to-end tests of the small windows (windows_e2e.sh). It prints what
// the back end does, one line each, as quorvel-host does:
//
//   ready                               the windows exist and the lines below are read
//   event <name> <json>                 an event sent to every page
//   window <label> show|hide            a window request
//   command <label> <name> <json>       a command called by a page
//   spawn <argv joined by blanks>       a child started;  ended <argv0> when it is stopped
//   open <target>                       a URL or file handed to the opener
//   reply <command> ok|err <text>       the answer to a `call`
//   at <label> <x> <y> <w> <h> <0|1>    the answer to `where` (the last number: visible)
//   shot <file>                         the answer to `shot`, once the file is written
//   value <label> <json>                the answer to `value`: the field's value, or null
//   texts <label> <json>                the answer to `texts`: the trimmed texts of the matches
//   spot <label> <json>                 the answer to `spot`: [x, y] of the element's centre, or null
//   tray click <button> down|up         a click of the tray icon (see `drive`)
//   run <label> <json>                  the answer to `run`: the expression's value, or null
//   show <label> ok                     the answer to `show`, once the window was asked to show
//   load <label> <uri> <loading> <p>    the answer to `load`: the view's address, whether it is
//                                       loading (0|1) and its load progress (0 to 1)
//   calendar <json>                     the answer to `calendar`: the engine's date picker on the
//                                       screen, {"month": its month's name, "firstWeekday": the
//                                       locale's first day, 1 Sunday, 2 Monday}, or null
//   tooltip <json>                      the answer to `tooltip`: the text of the tooltip on the
//                                       screen, or null when none is
//
// Lines read: `call <command> <json>` (as the main page sends it), `ahead <minutes>` (puts the
// clocks ahead), `where <label>`, `shot <label> <file.png>` (the window as it is on the screen),
// `value <label> <css selector>` (the value of a page's form field, read in a script world of its
// own: typed keys and clicks reach a page through separate queues, so a test reads back what a
// field holds rather than trusting that every key landed in it), `texts <label> <css selector>`
// (the texts of every element that matches), `spot <label> <css selector>` (scrolls the first match
// into view and gives its centre, from the window's top-left corner, for a click), `run <label>
// <expression>` (a JavaScript expression evaluated in that script world, which shares the page's
// document but none of its scripts' objects), `show <label>` (shows the window, which loads its
// page if it has none yet), `load <label>` (how far the view got loading its page), `calendar`,
// `tooltip`, `quit`.
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <langinfo.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "desktop/app.hpp"
#include "desktop/backend/backend.hpp"
#include "desktop/startup.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "records/json.hpp"
#include "watched_desktop.hpp"

namespace quorvel::e2e {

namespace {

std::mutex out_mutex;

void print(const std::string& line) {
  std::lock_guard lock(out_mutex);
  std::cout << line << std::endl;
}

// A started child whose stop is reported.
class WatchedProcess final : public platform::Process {
 public:
  WatchedProcess(std::unique_ptr<platform::Process> inner, std::string name)
      : inner_(std::move(inner)), name_(std::move(name)) {}
  void kill() override {
    inner_->kill();
    print("ended " + name_);
  }
  std::optional<int> wait() override { return inner_->wait(); }

 private:
  std::unique_ptr<platform::Process> inner_;
  std::string name_;
};

void shoot(platform::Platform& desktop, const std::string& label, const std::string& file) {
  const auto pos = desktop.outer_position(label);
  const auto size = desktop.outer_size(label);
  desktop.post_to_main([=] {
    GdkWindow* root = gdk_get_default_root_window();
    const int x = pos ? pos->x : 0;
    const int y = pos ? pos->y : 0;
    const int w = size ? static_cast<int>(size->width) : gdk_window_get_width(root);
    const int h = size ? static_cast<int>(size->height) : gdk_window_get_height(root);
    GdkPixbuf* picture = gdk_pixbuf_get_from_window(root, x, y, w, h);
    GError* error = nullptr;
    if (!picture || !gdk_pixbuf_save(picture, file.c_str(), "png", &error, nullptr)) {
      print("shot-failed " + file + " " + (error ? error->message : "no picture"));
      if (error) g_error_free(error);
    } else {
      print("shot " + file);
    }
    if (picture) g_object_unref(picture);
  });
}

// The web view inside the window whose role is the label, if there is one.
WebKitWebView* find_view(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  WebKitWebView* found = nullptr;
  for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
    found = find_view(GTK_WIDGET(child->data));
  }
  g_list_free(children);
  return found;
}

WebKitWebView* view_of(const std::string& label) {
  GList* windows = gtk_window_list_toplevels();
  WebKitWebView* found = nullptr;
  for (GList* item = windows; item != nullptr && found == nullptr; item = item->next) {
    const char* role = gtk_window_get_role(GTK_WINDOW(item->data));
    if (role != nullptr && label == role) found = find_view(GTK_WIDGET(item->data));
  }
  g_list_free(windows);
  return found;
}

// Prints "load <label> <uri> <loading> <progress>" for the view of the window `label`.
void tell_load(platform::Platform& desktop, const std::string& label) {
  desktop.post_to_main([label] {
    WebKitWebView* view = view_of(label);
    if (view == nullptr) {
      print("load " + label + " none");
      return;
    }
    const char* uri = webkit_web_view_get_uri(view);
    print("load " + label + " " + (uri != nullptr && *uri != '\0' ? uri : "-") + " " +
          (webkit_web_view_is_loading(view) ? "1" : "0") + " " +
          std::to_string(webkit_web_view_get_estimated_load_progress(view)));
  });
}

// Runs `expression` (JavaScript giving a JSON-able value) in the page of the window `label`, in a
// script world of its own, and prints "<answer> <label> <json>" (null when there is no such page
// or the script fails).
void ask_page(platform::Platform& desktop, const std::string& answer, const std::string& label,
              const std::string& expression) {
  desktop.post_to_main([answer, label, expression] {
    const std::string head = answer + " " + label + " ";
    WebKitWebView* view = view_of(label);
    if (view == nullptr) {
      print(head + "null");
      return;
    }
    const std::string script = "JSON.stringify((() => " + expression + ")() ?? null)";
    // The head travels through the C callback and is owned again there.
    auto* owned_head = std::make_unique<std::string>(head).release();
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), static_cast<gssize>(script.size()), "quorvel-e2e", nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::string> line(static_cast<std::string*>(data));
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
          std::string text = "null";
          if (value != nullptr && jsc_value_is_string(value)) {
            char* chars = jsc_value_to_string(value);
            text = chars;
            g_free(chars);
          }
          if (value != nullptr) g_object_unref(value);
          if (error != nullptr) g_error_free(error);
          print(*line + text);
        },
        owned_head);
  });
}

// The page expressions of the verbs that look into a page; the selector goes in as a JSON string.
std::string page_query(const std::string& verb, const std::string& selector) {
  std::string quoted;
  json::write_string(quoted, selector);
  if (verb == "value") {
    return "(field => field && 'value' in field ? field.value : null)(document.querySelector(" + quoted + "))";
  }
  if (verb == "texts") {
    return "[...document.querySelectorAll(" + quoted + ")].map((e) => (e.textContent ?? '').trim())";
  }
  // spot: the element brought into view, and its centre in the window's coordinates.
  return "(e => { if (!e) return null; e.scrollIntoView({ block: 'center' }); const r = e.getBoundingClientRect();"
         " return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]; })(document.querySelector(" +
         quoted + "))";
}

// The text of the first label inside a widget, if there is one.
const char* label_text(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  const char* found = nullptr;
  for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
    found = label_text(GTK_WIDGET(child->data));
  }
  g_list_free(children);
  return found;
}

// The first mapped calendar inside a widget, popovers included.
GtkCalendar* mapped_calendar(GtkWidget* widget) {
  if (GTK_IS_CALENDAR(widget)) return gtk_widget_get_mapped(widget) ? GTK_CALENDAR(widget) : nullptr;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  struct Search {
    GtkCalendar* found = nullptr;
  } search;
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer data) {
        auto& s = *static_cast<Search*>(data);
        if (s.found == nullptr) s.found = mapped_calendar(child);
      },
      &search);
  return search.found;
}

// Prints the date picker on the screen: its month's name and the first weekday, as the program's
// locale of dates gives them to GTK's calendar, or null.
void show_calendar(platform::Platform& desktop) {
  desktop.post_to_main([] {
    GtkCalendar* calendar = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr && calendar == nullptr; item = item->next) {
      calendar = mapped_calendar(GTK_WIDGET(item->data));
    }
    g_list_free(windows);
    if (calendar == nullptr) {
      print("calendar null");
      return;
    }
    guint year = 0, month = 0, day = 0;
    gtk_calendar_get_date(calendar, &year, &month, &day);
    std::string name;
    json::write_string(name, nl_langinfo(static_cast<nl_item>(MON_1 + month)));
    print("calendar {\"month\":" + name + ",\"firstWeekday\":" + std::to_string(nl_langinfo(_NL_TIME_FIRST_WEEKDAY)[0]) + "}");
  });
}

// Prints the text of the tooltip window on the screen (GTK's own, mapped), or null.
void show_tooltip(platform::Platform& desktop) {
  desktop.post_to_main([] {
    std::string text = "null";
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
      GtkWindow* window = GTK_WINDOW(item->data);
      if (gtk_window_get_type_hint(window) != GDK_WINDOW_TYPE_HINT_TOOLTIP || !gtk_widget_get_mapped(GTK_WIDGET(window))) continue;
      const char* shown = label_text(GTK_WIDGET(window));
      text.clear();
      json::write_string(text, shown != nullptr ? shown : "");
      break;
    }
    g_list_free(windows);
    print("tooltip " + text);
  });
}

void call(desktop::App& app, const std::string& name, const std::string& json) {
  app.platform.post_to_main([&app, name, json] {
    platform::Responder responder([name](platform::Reply reply) {
      print("reply " + name + (reply.ok ? " ok " : " err ") + reply.body);
    });
    platform::CommandArgs args;
    args.json = json;
    platform::CommandCall command{"main", name, std::move(args), responder};
    if (!app.dispatcher.invoke(app, std::move(command))) print("reply " + name + " err unknown");
  });
}

void drive(desktop::App& app, WatchedDesktop& desktop) {
  // No tray host runs on the tests' session bus, so a moment after start the app clicks its own tray
  // icon if none of its windows is showing then (the main or the sign-in window comes up). The
  // scripts begin once that moment is past, as such a click would undo what they set up.
  for (int i = 0; i < 400 && !(desktop.has_window("alarm") && desktop.tray_wait_over()); ++i)
    desktop.sleep_for(std::chrono::milliseconds(50));
  print("ready");
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "call") {
      std::string name;
      words >> name;
      std::string json;
      std::getline(words >> std::ws, json);
      call(app, name, json.empty() ? "{}" : json);
    } else if (verb == "ahead") {
      std::int64_t minutes = 0;
      words >> minutes;
      desktop.advance_ms(minutes * 60'000);
      print("ahead " + std::to_string(minutes));
    } else if (verb == "where") {
      std::string label;
      words >> label;
      const auto pos = desktop.outer_position(label);
      const auto size = desktop.outer_size(label);
      const auto visible = desktop.is_visible(label);
      if (!pos || !size) {
        print("at " + label + " unknown");
        continue;
      }
      print("at " + label + " " + std::to_string(pos->x) + " " + std::to_string(pos->y) + " " +
            std::to_string(size->width) + " " + std::to_string(size->height) + " " +
            (visible.value_or(false) ? "1" : "0"));
    } else if (verb == "shot") {
      std::string label, file;
      words >> label >> file;
      shoot(desktop, label, file);
    } else if (verb == "value" || verb == "texts" || verb == "spot") {
      std::string label, selector;
      words >> label;
      std::getline(words >> std::ws, selector);
      ask_page(desktop, verb, label, page_query(verb, selector));
    } else if (verb == "run") {
      std::string label, expression;
      words >> label;
      std::getline(words >> std::ws, expression);
      ask_page(desktop, verb, label, expression);
    } else if (verb == "show") {
      std::string label;
      words >> label;
      desktop.show(label);
      print("show " + label + " ok");
    } else if (verb == "load") {
      std::string label;
      words >> label;
      tell_load(desktop, label);
    } else if (verb == "calendar") {
      show_calendar(desktop);
    } else if (verb == "tooltip") {
      show_tooltip(desktop);
    } else if (verb == "quit") {
      break;
    }
  }
  desktop.exit(0);
}

}  // namespace

Result<std::unique_ptr<platform::Process>> WatchedDesktop::spawn(const std::vector<std::string>& argv,
                                                                 platform::ProcessOptions options) {
  auto started = inner_->spawn(argv, options);
  std::string joined;
  for (const auto& word : argv) joined += (joined.empty() ? "" : " ") + word;
  say("spawn " + joined);
  if (!started) return started;
  return std::unique_ptr<platform::Process>(
      std::make_unique<WatchedProcess>(std::move(*started), argv.empty() ? "" : argv.front()));
}

}  // namespace quorvel::e2e

int main() {
  using namespace quorvel;
  auto desktop = std::make_unique<e2e::WatchedDesktop>(platform::gtk::make_gtk_platform(), e2e::print);
  auto app = std::make_unique<desktop::App>(*desktop);
  auto& watched = *desktop;
  const int code = desktop::run_app(
      *app, &desktop::make_generated_context,
      [&watched](desktop::App& a) {
        desktop::install_subsystems(a);
        desktop::start_thread(a, [&watched](desktop::App& running) { e2e::drive(running, watched); });
      },
      std::cerr);
  // The application lives until the process ends: background threads may still be using it.
  std::fflush(nullptr);
  ::_exit(code);
}
