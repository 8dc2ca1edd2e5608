/*
 * Looks after the widget in periodic steps, each working from one copy of the widget flags. A step
 * first settles whether the widget should stand in at all, then wakes it, checks its position,
 * keeps the expanded place and last raises it. The loop sleeps before each step, and a step that
 * throws leaves it running.
 */
#include "desktop/widget/watcher.hpp"

#include <exception>

#include "desktop/app.hpp"
#include "desktop/events.hpp"
#include "desktop/windows.hpp"
#include "desktop/widget/kept_place.hpp"
#include "desktop/widget/placement.hpp"

namespace quorvel::widget {
namespace {

struct Flags {
  bool collapsed = false;
  bool mode = false;
};

bool shown(platform::Platform& p, const std::string& label) { return p.is_visible(label).value_or(false); }

void wake_if_hidden(platform::Platform& p) {
  const std::optional<bool> visible = p.is_visible(widget_label);
  const std::optional<bool> minimized = p.is_minimized(widget_label);
  // An unreadable answer counts as neither hidden nor minimised, so a failed query alone does not
  // wake the widget.
  if ((visible && !*visible) || (minimized && *minimized)) {
    p.unminimize(widget_label);
    p.show(widget_label);
    desktop::events::emit(p, desktop::events::kWidgetWake, "null");
  }
}

void bring_back_on_screen(platform::Platform& p, bool collapsed) {
  const std::optional<Point> position = p.outer_position(widget_label);
  const std::optional<Size> size = p.outer_size(widget_label);
  const std::optional<std::vector<Monitor>> monitors = p.monitors();
  if (!position || !size || !monitors) return;
  if (on_any_work_area(*monitors, centre_of(*position, *size))) return;
  if (collapsed) {
    // nearest_edge moves the tab itself; the event carries the edge it chose.
    desktop::events::emit(p, desktop::events::kWidgetEdge, edge_json(nearest_edge(p, widget_label)));
  } else {
    place_top_right(p, widget_label);
  }
}

}  // namespace

void widget_watch_step(desktop::App& app) {
  auto& p = app.platform;
  const Flags flags = app.reminder.with([](desktop::ReminderState& s) { return Flags{s.widget_collapsed, s.widget_mode}; });
  if (!flags.mode || p.left_button_pressed()) return;

  if (shown(p, desktop::windows::kMain)) {
    // With the mode cleared, later steps stop at the check above until something sets it again.
    app.reminder.with([](desktop::ReminderState& s) { s.widget_mode = false; });
    p.hide(widget_label);
    return;
  }
  if (!p.has_window(widget_label)) return;

  wake_if_hidden(p);
  bring_back_on_screen(p, flags.collapsed);
  // A collapsed tab's position is not noted, so the expanded place outlives a spell as a tab.
  if (!flags.collapsed) keep_expanded_place(app, widget_label);
  for (const char* label : {desktop::windows::kQuickadd, desktop::windows::kDetail, desktop::windows::kAlarm}) {
    if (shown(p, label)) return;
  }
  p.raise_on_top(widget_label);
}

void widget_watch_loop(desktop::App& app) {
  for (;;) {
    app.platform.sleep_for(watch_period);
    try {
      widget_watch_step(app);
    } catch (const std::exception&) {
      // A failed step (memory running out included) waits for the next one.
    }
  }
}

}  // namespace quorvel::widget
