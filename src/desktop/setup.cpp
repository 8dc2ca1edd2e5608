/*
 * Creates the tray and carries out the one-time setup of the running application. Tray callbacks
 * hold the App by reference and lead into the window routines or end the program. setup_app fills
 * the shared ReminderState and MailState around the start of the loop threads, so its order
 * decides what each loop finds when it begins.
 */
#include "desktop/setup.hpp"

#include <fstream>
#include <iterator>
#include <sstream>

#include "desktop/app.hpp"
#include "desktop/paths.hpp"
#include "desktop/visibility.hpp"
#include "records/records_json.hpp"

namespace quorvel::desktop {

namespace {

// The ids of the tray menu's items.
constexpr const char* kTrayShow = "show";
constexpr const char* kTrayWidget = "widget";
constexpr const char* kTrayQuit = "quit";

}  // namespace

platform::TraySpec tray_spec(App& app) {
  platform::TraySpec spec;
  spec.menu = {{kTrayShow, "Mostrar", true}, {kTrayWidget, "Mostrar widget", true}, {kTrayQuit, "Salir", true}};
  // Leaves the left click to handle_tray_icon, which opens the main window with it.
  spec.menu_on_left_click = false;
  spec.on_menu = [&app](const std::string& id) { handle_tray_menu(app, id); };
  spec.on_icon = [&app](const platform::TrayIconEvent& event) { handle_tray_icon(app, event); };
  return spec;
}

void handle_tray_menu(App& app, const std::string& item_id) {
  if (item_id == kTrayWidget) {
    show_widget_window(app);
  } else if (item_id == kTrayShow) {
    show_main_window(app);
  } else if (item_id == kTrayQuit) {
    app.platform.exit(0);
  }
}

void handle_tray_icon(App& app, const platform::TrayIconEvent& event) {
  // Acts on the release alone, so a press and its release show the window once.
  if (event.kind == platform::TrayIconEventKind::Click && event.button == platform::MouseButton::Left &&
      event.state == platform::ButtonState::Up) {
    show_main_window(app);
  }
}

std::vector<MeetingDto> load_imported_meetings(platform::Platform& platform) {
  const auto path = imported_meetings_path(platform);
  if (!path) return {};
  std::ifstream in(*path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  // An empty file passes this test: the insertion then fails on `text`, not on `in`, and the
  // parser gets an empty string.
  if (in.bad()) return {};
  auto list = meeting_list_from_json(text.str());
  if (!list) return {};
  return std::move(list).value();
}

namespace {

void start_loop(App& app, const std::function<void(App&)>& body) {
  // A loop without an installed body is skipped, and setup goes on.
  if (body && app.start_background_loops) start_thread(app, body);
}

}  // namespace

Result<void> setup_app(App& app) {
  if (auto tray = app.platform.create_tray(tray_spec(app)); !tray) return tray;

  auto imported = load_imported_meetings(app.platform);
  app.reminder.with([&](ReminderState& s) { s.imported_meetings = std::move(imported); });

  (void)outlook_inbox_path(app.platform);

  start_loop(app, app.threads.reminder_loop);
  start_loop(app, app.threads.widget_watch_loop);
  if (app.threads.load_mail_state) {
    // Stored before the mail loop starts; otherwise the assignment could overwrite what that loop
    // had already changed.
    MailState loaded = app.threads.load_mail_state(app);
    app.mail.with([&](MailState& s) { s = std::move(loaded); });
  }
  start_loop(app, app.threads.mail_autosync_loop);
  return {};
}

}  // namespace quorvel::desktop
