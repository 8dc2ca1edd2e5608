/*
 * Assembles the back end by handing start-up two functions: one makes the shared read-only
 * configuration, the other installs the subsystems into the App. The reminder installer also
 * receives the loop steps for the Outlook export and the drop-folder import, so both depend on
 * that loop to run.
 */
#include "desktop/backend/backend.hpp"

#include <memory>

#include "config/context.hpp"
#include "desktop/cloud_secret.hpp"
#include "desktop/mail/mail_install.hpp"
#include "desktop/meetings/cloud_commands.hpp"
#include "desktop/meetings/drop_folder.hpp"
#include "desktop/outlook/calendar_import.hpp"
#include "desktop/outlook/meeting_export.hpp"
#include "desktop/reminders/reminder_commands.hpp"
#include "desktop/startup.hpp"
#include "desktop/widget/widget.hpp"
#include "desktop/window_commands.hpp"

namespace quorvel::desktop {

std::shared_ptr<const config::Context> make_generated_context() {
  return std::make_shared<const config::Context>(config::generated_context());
}

reminders::ReminderLoopSteps reminder_loop_steps() {
  reminders::ReminderLoopSteps steps;
  steps.export_outlook_calendar = &outlook::export_outlook_calendar;
  // What the drop folder's passes remember lives as long as the loop's steps.
  steps.import_ics_folder = [memory = std::make_shared<meetings::DropFolderMemory>()](App& app) {
    // Copies of this lambda share one memory through the pointer, so copying the steps does not
    // make the folder import forget earlier passes.
    meetings::import_ics_folder(app, *memory);
  };
  return steps;
}

void install_subsystems(App& app) {
  reminders::install_reminders(app, reminder_loop_steps());
  meetings::install_meetings(app);
  outlook::install_calendar_import(app);
  widget::install_widget(app);
  install_window_commands(app);
  install_cloud_secret_commands(app);
  mail_shell::install_mail(app);
}

void run(platform::Platform& platform) { run(platform, &make_generated_context, &install_subsystems); }

}  // namespace quorvel::desktop
