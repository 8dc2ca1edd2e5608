#pragma once
// The commands with which the page shows, hides and places the windows and reports the signed-in
// session: show_main, show_widget, show_login, set_widget_collapsed, show_quickadd, hide_quickadd,
// show_detail, hide_detail, hide_login and set_session_active. All run on the main thread.
#include <chrono>
#include <optional>
#include <string>

#include "records/json.hpp"

namespace quorvel::desktop {

class App;

inline constexpr std::chrono::milliseconds detail_show_delay{200};

void show_main(App& app);
// Ends widget mode, so that the watcher cannot bring the widget back over the sign-in window, then
// brings up the sign-in window.
void show_login(App& app, const std::optional<std::string>& message);
// Stores the tab form; answers the tab's edge when collapsing, "" otherwise or without a widget.
std::string set_widget_collapsed(App& app, bool collapsed);
void show_quickadd(App& app);
void show_detail(App& app, const json::Value& item);
// The thread of show_detail: after 200 ms, "detail:show" with the item.
void emit_detail_show_thread(App& app, const json::Value& item);
// Stores the session flag. Ending a session ends widget mode, hides the widget, quick-add, detail
// and alarm windows and stops the alarm sound.
void set_session_active(App& app, bool active);

// Registers the bodies of the ten commands.
void install_window_commands(App& app);

}  // namespace quorvel::desktop
