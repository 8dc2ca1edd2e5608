#pragma once
// The five reminder commands of the page and the installer that plugs the reminders into the shell:
// the command bodies, the reminder thread and the meeting-list step of the window rules.
#include "desktop/app.hpp"
#include "desktop/reminders/reminder_loop.hpp"

namespace quorvel::reminders {

// Least gap between two Outlook meeting exports started by update_reminders.
constexpr std::int64_t kOutlookExportGapMs = 30'001;

void register_reminder_commands(desktop::Dispatcher& dispatcher, ReminderLoopSteps steps);

// Command bodies, threads and steps of the reminders.
void install_reminders(desktop::App& app, ReminderLoopSteps steps = {});

}  // namespace quorvel::reminders
