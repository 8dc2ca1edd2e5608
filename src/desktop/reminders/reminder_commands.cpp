/*
 * Commands from the page change the reminder state or the alarm window here, and the reminder
 * thread works on that state in its next pass. Changes to the state happen inside
 * app.reminder.with, while slower work such as refreshing meetings, saving the memory or starting
 * the export follows after the lock is released. Installing registers the handlers, loads the
 * stored memory and hands the loop body and the meeting refresh to the app.
 */
#include "desktop/reminders/reminder_commands.hpp"

#include "desktop/reminders/alarm_sound.hpp"
#include "desktop/reminders/reminder_memory_file.hpp"
#include "desktop/reminders/task_days.hpp"
#include "datetime/date_time.hpp"
#include "desktop/meetings/meeting_alarms.hpp"
#include "desktop/meetings/meetings_service.hpp"
#include "desktop/windows.hpp"

namespace quorvel::reminders {

using namespace datetime;

using desktop::App;
using desktop::Outcome;
namespace cmd = desktop::cmd;
namespace reply = desktop::reply;

void register_reminder_commands(desktop::Dispatcher& dispatcher, ReminderLoopSteps steps) {
  dispatcher.on<cmd::UpdateReminders>([steps](App& app, cmd::UpdateReminders args) -> Outcome {
    const auto [outlook, last_export] = app.reminder.with([&](desktop::ReminderState& s) {
      s.tasks = std::move(args.tasks);
      // The days are matched to the tasks by index, so they must be rebuilt whenever the list is
      // replaced.
      s.task_days = task_days_of(s.tasks);
      s.settings = std::move(args.settings);
      s.meetings_done = args.meetingsDone ? std::move(*args.meetingsDone) : std::vector<std::string>{};
      return std::pair{s.settings.outlookEnabled, s.last_outlook_export};
    });
    meetings::refresh_meetings(app);
    // A gap of exactly 30,000 ms is still too short and 30,001 ms is enough. An empty export step
    // starts no thread.
    if (outlook && saturating_sub(app.platform.now_ms(), last_export) >= kOutlookExportGapMs &&
        steps.export_outlook_calendar)
      desktop::start_thread(app, steps.export_outlook_calendar);
    return reply::null();
  });

  dispatcher.on<cmd::SnoozeAlarm>([](App& app, cmd::SnoozeAlarm args) -> Outcome {
    stop_sound();
    const std::int64_t until = meetings::snooze_end(app.platform.now_ms(), args.minutes);
    app.reminder.with([&](desktop::ReminderState& s) {
      // Dropping the old note lets the save below note the mark anew, because prune_memory keeps a
      // note that already exists. It has to come before the next line, which moves args.id away.
      s.alarm_noted.erase(args.id);
      s.alarm_until.insert_or_assign(std::move(args.id), until);
    });
    save_reminder_memory(app);
    app.platform.hide(desktop::windows::kAlarm);
    return reply::null();
  });

  // Dismissing leaves the alarm marks as they are, unlike a snooze, so there is nothing to save.
  dispatcher.on<cmd::DismissAlarm>([](App& app, cmd::DismissAlarm) -> Outcome {
    stop_sound();
    app.platform.hide(desktop::windows::kAlarm);
    return reply::null();
  });

  dispatcher.on<cmd::PreviewAlarmSound>([](App& app, cmd::PreviewAlarmSound args) -> Outcome {
    play_sound(app.platform, args.name, kPreviewRepeats);
    return reply::null();
  });

  dispatcher.on<cmd::StopAlarmPreview>([](App&, cmd::StopAlarmPreview) -> Outcome {
    stop_sound();
    return reply::null();
  });
}

void install_reminders(App& app, ReminderLoopSteps steps) {
  register_reminder_commands(app.dispatcher, steps);
  load_reminder_memory(app);
  app.threads.reminder_loop = [steps](App& a) { reminder_loop(a, steps); };
  app.steps.refresh_meetings = meetings::refresh_meetings;
}

}  // namespace quorvel::reminders
