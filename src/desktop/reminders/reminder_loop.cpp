/*
 * Each cycle runs the optional export and import steps and then one tick, which decides under the
 * reminder lock and acts after releasing it. The decision records its notifications and alarms in
 * the shared state, the memory is saved, and only then are notifications shown and alarms rung.
 * Every step of a cycle is guarded separately, so a failing import does not cost the tick.
 */
#include "desktop/reminders/reminder_loop.hpp"

#include <exception>

#include "desktop/events.hpp"
#include "desktop/reminders/alarm_sound.hpp"
#include "desktop/reminders/reminder_memory_file.hpp"
#include "desktop/meetings/meeting_alarms.hpp"
#include "desktop/meetings/meetings_service.hpp"
#include "desktop/windows.hpp"
#include "records/records_json.hpp"

namespace quorvel::reminders {

using namespace datetime;

namespace {

// Without an alarm window the event is still sent and the sound still played. Several alarms in
// one pass go through the same window one after another, each with its own pause.
void ring(desktop::App& app, const MeetingDto& meeting, const std::string& sound) {
  auto& p = app.platform;
  if (p.has_window(desktop::windows::kAlarm)) {
    p.center(desktop::windows::kAlarm);
    p.show(desktop::windows::kAlarm);
    p.unminimize(desktop::windows::kAlarm);
    p.set_always_on_top(desktop::windows::kAlarm, true);
    p.set_focus(desktop::windows::kAlarm);
  }
  // The pause lies between showing the window and sending the event, so the window has 300 ms
  // before the meeting data arrives.
  p.sleep_for(kAlarmWindowSettle);
  desktop::events::emit(p, desktop::events::kAlarmShow, meeting_to_json(meeting));
  play_sound(p, sound, kAlarmRepeats);
}

// Runs one step of a pass. A step that fails, memory running out included, ends only itself: the
// rest of the pass and the loop go on.
template <typename Fn>
void guarded(Fn&& step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

}  // namespace

TickReport decide_tick(desktop::ReminderState& s, const meetings::MeetingOccurrences& mail, LocalMs now_local,
                       std::int64_t now_ms) {
  TickReport report;
  // Work hours hold back task notifications but not meeting alarms. A task skipped here gets no
  // mark in s.notified, so it can be told in the first pass inside the hours.
  if (inside_work_hours(s.settings, now_local))
    collect_task_reminders(s.tasks, s.task_days, now_local, now_ms, s.notified, report.notifications);
  const std::int64_t lead_ms = meetings::alarm_lead_ms(s.settings.meetingAlertMinutes);
  const auto mail_near = mail.starting_between(now_local, saturating_add(now_local, lead_ms));
  // A null pointer keeps the stored Outlook meetings out of the choice while the setting is off,
  // without clearing them.
  const meetings::AlarmSources sources{s.settings.outlookEnabled ? &s.outlook_meetings : nullptr,
                             s.imported_meetings,
                             s.tasks,
                             mail_near,
                             s.meetings_done,
                             s.settings.meetingAlertMinutes};
  report.alarms = meetings::choose_meeting_alarms(sources, now_local, now_ms, s.alarm_until);
  return report;
}

TickReport reminder_tick(desktop::App& app) {
  TickReport report;
  if (!desktop::is_session_active(app)) return report;

  const LocalMs now_local = meetings::local_now_ms(app.platform);
  const std::int64_t now_ms = app.platform.now_ms();
  std::string notification_name = "Default";
  std::string alarm_name(kDefaultAlarmSound);

  const meetings::MeetingSnapshot mail = meetings::mail_meetings(app);
  {
    // The lock must end with this block, because save_reminder_memory takes the same lock again.
    auto s = app.reminder.lock();
    if (!s->settings.notificationSound.empty()) notification_name = s->settings.notificationSound;
    if (!s->settings.alarmSound.empty()) alarm_name = s->settings.alarmSound;
    report = decide_tick(*s, *mail, now_local, now_ms);
  }

  // Saving comes before showing, so a process that ends in between loses a reminder rather than
  // repeating it after a restart.
  if (!report.notifications.empty() || !report.alarms.empty()) save_reminder_memory(app);
  const auto sound = notification_sound(notification_name);
  // A notification the desktop cannot show is not told another way: the next pass tells it again
  // once its interval has passed.
  for (const auto& n : report.notifications)
    ignore_outcome(app.platform.notify(platform::Notification{n.title, n.body, sound}));
  for (const auto& meeting : report.alarms) ring(app, meeting, alarm_name);
  return report;
}

void reminder_cycle(desktop::App& app, const ReminderLoopSteps& steps, std::int64_t cycle) {
  const bool outlook = app.reminder.with([](desktop::ReminderState& s) { return s.settings.outlookEnabled; });
  // Cycle 0 qualifies, so an enabled export runs in the first cycle and then in cycles 15, 30 and
  // so on: 15 pauses of 20 s put at least 5 minutes between them.
  if (outlook && cycle % kOutlookExportEveryCycles == 0 && steps.export_outlook_calendar)
    guarded([&] { steps.export_outlook_calendar(app); });
  // The import runs before the tick so that what it stores can count in the same cycle.
  if (steps.import_ics_folder) guarded([&] { steps.import_ics_folder(app); });
  guarded([&] { (void)reminder_tick(app); });
}

void reminder_loop(desktop::App& app, const ReminderLoopSteps& steps) {
  for (std::int64_t cycle = 0;; ++cycle) {
    reminder_cycle(app, steps, cycle);
    // The pause follows the work, so a cycle lasts 20 s plus the time its steps took.
    app.platform.sleep_for(kReminderPeriod);
  }
}

}  // namespace quorvel::reminders
