// The real desktop program's back end with the widget, driven from a thread of its own for the drag
// test (drag_tab_e2e.sh): it shows the widget as a tab at the top of the screen, reports where, waits
// for the left button, follows the drag and reports the edge and the tab's final place.
//
//   ready <x> <y> <width> <height>    the tab, shown
//   pressed                           the left button went down
//   drag <edge>                       the drag's answer
//   at <x> <y> <width> <height>       the tab after the drag
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>

#include "config/context.hpp"
#include "desktop/app.hpp"
#include "desktop/startup.hpp"
#include "desktop/visibility.hpp"
#include "desktop/widget/widget.hpp"
#include "desktop/window_commands.hpp"
#include "desktop/windows.hpp"
#include "platform/gtk/gtk_platform.hpp"

namespace {

using namespace quorvel;
using std::chrono::milliseconds;

void say(const std::string& line) {
  std::cout << line << std::endl;
}

void report(platform::Platform& p, const char* what) {
  const auto pos = p.outer_position("widget");
  const auto size = p.outer_size("widget");
  if (!pos || !size) return say(std::string(what) + " unknown");
  say(std::string(what) + " " + std::to_string(pos->x) + " " + std::to_string(pos->y) + " " +
      std::to_string(size->width) + " " + std::to_string(size->height));
}

// Waits up to `tries` × `step` for `ready`.
template <typename F>
bool wait_until(platform::Platform& p, int tries, milliseconds step, F ready) {
  for (int i = 0; i < tries; ++i) {
    if (ready()) return true;
    p.sleep_for(step);
  }
  return ready();
}

// Whether the widget window touches the named edge of the screen's origin monitor, as placed by
// the X server (the position and size it reports, not the ones last asked for).
bool at_edge(platform::Platform& p, const std::string& edge) {
  const auto pos = p.outer_position("widget");
  const auto size = p.outer_size("widget");
  if (!pos || !size) return false;
  if (edge == "top") return pos->y == 0 && size->width > size->height;
  if (edge == "left") return pos->x == 0 && size->height > size->width;
  return true;
}

void drive(desktop::App& app) {
  auto& p = app.platform;
  if (!wait_until(p, 400, milliseconds(50), [&] { return p.has_window("widget"); })) {
    say("no widget window");
    return p.exit(1);
  }
  // The main page has no stored session: once loaded it reports the session as signed out and
  // shows the sign-in window, which hides the widget. The harness takes over only after that report
  // (the script runs a tray host, so the sign-in window shows for no other reason), however long
  // the page takes to load on a busy machine.
  if (!wait_until(p, 1200, milliseconds(50), [&] { return p.is_visible(desktop::windows::kLogin).value_or(false); })) {
    say("the main page never reported its session");
    return p.exit(1);
  }
  p.hide(desktop::windows::kLogin);
  desktop::set_session_active(app, true);
  app.reminder.with([](desktop::ReminderState& s) { s.widget_collapsed = true; });
  p.set_position("widget", {490, 10});  // its centre is then nearest the top
  // The tab reaches the edge once the widget's page has its edge event and the X server has
  // applied the move the page then asks for. The window exists before its page has loaded, and an
  // event sent before the page listens is not kept for it, so the widget is shown again (as a user
  // would click the tray once more) until the tab sits at the top, for up to 20 s in all; then the
  // script says where it is.
  for (int attempt = 0; attempt < 10; ++attempt) {
    desktop::show_widget_window(app);
    if (wait_until(p, 40, milliseconds(50), [&] { return at_edge(p, "top"); })) break;
  }
  report(p, "ready");

  if (!wait_until(p, 3000, milliseconds(10), [&] { return p.left_button_pressed(); })) {
    say("the button never went down");
    return p.exit(1);
  }
  say("pressed");
  const std::string edge(widget::edge_name(widget::drag_widget_tab(p)));
  say("drag " + edge);
  wait_until(p, 400, milliseconds(50), [&] { return at_edge(p, edge); });
  // Hidden and shown again right after, as the watcher or a click of the tray does: the tab comes
  // back where the drag left it.
  p.hide(desktop::windows::kWidget);
  desktop::show_widget_window(app);
  wait_until(p, 400, milliseconds(50), [&] { return at_edge(p, edge); });
  report(p, "at");
  p.exit(0);
}

}  // namespace

int main() {
  auto platform = platform::gtk::make_gtk_platform();
  auto app = std::make_unique<desktop::App>(*platform);
  const int code = desktop::run_app(
      *app, [] { return std::make_shared<const config::Context>(config::generated_context()); },
      [](desktop::App& a) {
        widget::install_widget(a);
        desktop::install_window_commands(a);
        desktop::start_thread(a, drive);
      },
      std::cerr);
  // The application lives until the process ends: the watcher thread may still be using it.
  std::fflush(nullptr);
  ::_exit(code);
}
