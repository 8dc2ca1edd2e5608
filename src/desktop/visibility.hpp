#pragma once
// Which window is visible: close requests turn into hiding or showing, and the three routines that
// bring the main window, the widget or the sign-in window to the front.
#include <optional>
#include <string>

#include "platform/platform.hpp"

namespace quorvel::desktop {

class App;

// The window-event listener: prevents every close and hides or shows by the window's label.
void handle_window_event(App& app, const platform::WindowEvent& event, platform::WindowEventControl& control);

void show_main_window(App& app);
void show_widget_window(App& app);
void show_login_window(App& app, const std::optional<std::string>& message);
// Waits for the sign-in window: up to 100 tries 50 ms apart.
void show_login_thread(App& app, const std::optional<std::string>& message);

}  // namespace quorvel::desktop
