/*
 * Carries out the page's window commands against the platform, each registered handler calling one
 * function or hiding one window and turning the outcome into a reply. The reminder state is shared
 * with the widget watcher: widget_mode lets the watcher act, and widget_collapsed tells it which
 * form to look after.
 */
#include "desktop/window_commands.hpp"

#include "desktop/app.hpp"
#include "desktop/events.hpp"
#include "desktop/reminders/alarm_sound.hpp"
#include "desktop/visibility.hpp"
#include "desktop/widget/placement.hpp"
#include "desktop/windows.hpp"

namespace quorvel::desktop {
namespace {

void end_widget_mode(App& app) {
  app.reminder.with([](ReminderState& s) { s.widget_mode = false; });
}

// Centre, show, keep on top and focus: how the quick-add and detail windows come up.
void bring_up_on_top(platform::Platform& p, const char* label) {
  p.center(label);
  p.show(label);
  p.set_always_on_top(label, true);
  p.set_focus(label);
}

}  // namespace

void show_main(App& app) {
  // Cleared before the widget is hidden, since a watcher step that still saw the mode on could
  // show the widget again.
  end_widget_mode(app);
  auto& p = app.platform;
  p.hide(windows::kWidget);
  p.hide(windows::kLogin);
  p.show(windows::kMain);
  p.unminimize(windows::kMain);
  p.set_focus(windows::kMain);
}

void show_login(App& app, const std::optional<std::string>& message) {
  end_widget_mode(app);
  show_login_window(app, message);
}

std::string set_widget_collapsed(App& app, bool collapsed) {
  // Stored even without a widget window, so the form is already known to the watcher once there is
  // one.
  app.reminder.with([collapsed](ReminderState& s) { s.widget_collapsed = collapsed; });
  auto& p = app.platform;
  if (!p.has_window(windows::kWidget)) return "";
  if (collapsed) return std::string(widget::edge_name(widget::nearest_edge(p, windows::kWidget)));
  widget::expand_widget(p, windows::kWidget);
  return "";
}

void show_quickadd(App& app) { bring_up_on_top(app.platform, windows::kQuickadd); }

void show_detail(App& app, const json::Value& item) {
  bring_up_on_top(app.platform, windows::kDetail);
  // The wait runs on its own thread so that this command returns at once; the item is captured by
  // value because the thread outlives the call.
  start_thread(app, [item](App& a) { emit_detail_show_thread(a, item); });
}

void emit_detail_show_thread(App& app, const json::Value& item) {
  app.platform.sleep_for(detail_show_delay);
  events::emit(app.platform, events::kDetailShow, json::to_string(item));
}

void set_session_active(App& app, bool active) {
  // Reading the old flag and storing the new one in one call shows the change itself: false to
  // true starts the mail sync, true to true does not.
  const bool was_active = app.reminder.with([active](ReminderState& s) {
    const bool was = s.session_active;
    s.session_active = active;
    if (!active) s.widget_mode = false;
    return was;
  });
  if (active) {
    // The step may be unset, in which case nothing is started.
    if (!was_active && app.steps.start_mail_sync) app.steps.start_mail_sync(app);
    return;
  }
  auto& p = app.platform;
  // Runs on each report of an inactive session, also when none was active before; repeating it
  // just hides the same windows again.
  for (const char* label : {windows::kWidget, windows::kQuickadd, windows::kDetail, windows::kAlarm}) p.hide(label);
  reminders::stop_sound();
}

void install_window_commands(App& app) {
  auto& d = app.dispatcher;
  d.on<cmd::ShowMain>([](App& a, cmd::ShowMain) -> Outcome { show_main(a); return reply::null(); });
  d.on<cmd::ShowWidget>([](App& a, cmd::ShowWidget) -> Outcome { show_widget_window(a); return reply::null(); });
  d.on<cmd::ShowLogin>([](App& a, cmd::ShowLogin c) -> Outcome { show_login(a, c.message); return reply::null(); });
  d.on<cmd::SetWidgetCollapsed>(
      [](App& a, cmd::SetWidgetCollapsed c) -> Outcome { return reply::text(set_widget_collapsed(a, c.collapsed)); });
  d.on<cmd::ShowQuickadd>([](App& a, cmd::ShowQuickadd) -> Outcome { show_quickadd(a); return reply::null(); });
  d.on<cmd::HideQuickadd>([](App& a, cmd::HideQuickadd) -> Outcome {
    a.platform.hide(windows::kQuickadd);
    return reply::null();
  });
  d.on<cmd::ShowDetail>([](App& a, cmd::ShowDetail c) -> Outcome { show_detail(a, c.item); return reply::null(); });
  d.on<cmd::HideDetail>([](App& a, cmd::HideDetail) -> Outcome {
    a.platform.hide(windows::kDetail);
    return reply::null();
  });
  d.on<cmd::HideLogin>([](App& a, cmd::HideLogin) -> Outcome {
    a.platform.hide(windows::kLogin);
    return reply::null();
  });
  d.on<cmd::SetSessionActive>(
      [](App& a, cmd::SetSessionActive c) -> Outcome { set_session_active(a, c.active); return reply::null(); });
}

}  // namespace quorvel::desktop
