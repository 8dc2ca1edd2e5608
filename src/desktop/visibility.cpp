/*
 * Switches between the main window, the widget and the sign-in window, guided by the session and
 * by ReminderState. The routines for the main window and the widget both turn to the sign-in
 * window when no session is active. Otherwise they record widget_mode first, then bring their
 * window up and hide the other one last, so the switch does not begin with an empty screen.
 */
#include "desktop/visibility.hpp"

#include <chrono>

#include "desktop/app.hpp"
#include "desktop/events.hpp"
#include "desktop/windows.hpp"

namespace quorvel::desktop {

namespace {

// Builds the event's JSON by hand; without a message the result is {"message":null}.
std::string login_payload(const std::optional<std::string>& message) {
  std::string out = "{\"message\":";
  if (message) {
    json::write_string(out, *message);
  } else {
    out += "null";
  }
  return out + "}";
}

// Centre, show, unminimize, focus, then tell the page why it is shown.
void bring_login_forward(App& app, const std::optional<std::string>& message) {
  auto& p = app.platform;
  p.center(windows::kLogin);
  p.show(windows::kLogin);
  p.unminimize(windows::kLogin);
  p.set_focus(windows::kLogin);
  events::emit(p, events::kLoginShow, login_payload(message));
}

void bring_main_forward(App& app) {
  auto& p = app.platform;
  p.show(windows::kMain);
  p.unminimize(windows::kMain);
  p.set_focus(windows::kMain);
}

}  // namespace

void handle_window_event(App& app, const platform::WindowEvent& event, platform::WindowEventControl& control) {
  if (event.kind != platform::WindowEventKind::CloseRequested) return;
  // Set before the label is looked at, so it holds for each window. The window lives on hidden and
  // can be shown again later.
  control.prevent_close = true;
  if (event.label == windows::kMain) {
    // With a session, closing the main window leaves the widget in its place; without one it is
    // only hidden, and the sign-in window is not brought up.
    if (is_session_active(app)) {
      show_widget_window(app);
    } else {
      app.platform.hide(windows::kMain);
    }
  } else if (event.label == windows::kWidget) {
    show_main_window(app);
  } else {
    app.platform.hide(event.label);
  }
}

void show_main_window(App& app) {
  if (!is_session_active(app)) {
    show_login_window(app, std::nullopt);
    return;
  }
  app.reminder.with([](ReminderState& s) { s.widget_mode = false; });
  bring_main_forward(app);
  app.platform.hide(windows::kWidget);
}

void show_widget_window(App& app) {
  // Without a session there is no widget to show, only the way to one: the sign-in window.
  if (!is_session_active(app)) {
    show_login_window(app, std::nullopt);
    return;
  }
  // Sets the mode and copies the collapsed flag in one access, so the platform calls below run
  // outside the state.
  const bool collapsed = app.reminder.with([](ReminderState& s) {
    s.widget_mode = true;
    return s.widget_collapsed;
  });
  auto& p = app.platform;
  if (p.has_window(windows::kWidget)) {
    p.unminimize(windows::kWidget);
    p.show(windows::kWidget);
    p.set_always_on_top(windows::kWidget, true);
    // A collapsed widget keeps its size and place and its page is told the edge it is at; an
    // expanded one gets its full size again before it is placed.
    if (collapsed) {
      if (app.steps.nearest_edge) {
        std::string edge_json;
        json::write_string(edge_json, app.steps.nearest_edge(app, windows::kWidget));
        events::emit(p, events::kWidgetEdge, edge_json);
      }
    } else {
      p.set_size(windows::kWidget, windows::kExpandedWidgetSize);
      if (app.steps.place_top_right) app.steps.place_top_right(app, windows::kWidget);
    }
    events::emit(p, events::kWidgetWake, "null");
  }
  // Reached even when the widget window does not exist yet.
  p.hide(windows::kMain);
  if (app.steps.refresh_meetings) app.steps.refresh_meetings(app);
}

void show_login_window(App& app, const std::optional<std::string>& message) {
  auto& p = app.platform;
  for (const char* label : {windows::kMain, windows::kWidget, windows::kQuickadd, windows::kDetail, windows::kAlarm}) {
    p.hide(label);
  }
  if (p.has_window(windows::kLogin)) {
    bring_login_forward(app, message);
    return;
  }
  // The message is captured by value, because the thread goes on after the caller's reference may
  // be gone.
  start_thread(app, [message](App& a) { show_login_thread(a, message); });
}

void show_login_thread(App& app, const std::optional<std::string>& message) {
  // Sleeps before each look, so the first comes after 50 ms and the last after about 5 s; then it
  // gives up silently.
  for (int attempt = 0; attempt < 100; ++attempt) {
    app.platform.sleep_for(std::chrono::milliseconds(50));
    if (app.platform.has_window(windows::kLogin)) {
      bring_login_forward(app, message);
      return;
    }
  }
}

}  // namespace quorvel::desktop
