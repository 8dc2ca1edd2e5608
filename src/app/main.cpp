// The desktop program: the shell's run step on the real GTK desktop, with every subsystem that has
// landed plugged in.
#include <any>
#include <memory>

#include "config/context.hpp"
#include "desktop/cloud_secret.hpp"
#include "desktop/meetings/cloud_commands.hpp"
#include "desktop/meetings/drop_folder.hpp"
#include "desktop/reminders/reminder_commands.hpp"
#include "desktop/startup.hpp"
#include "desktop/widget/widget.hpp"
#include "desktop/window_commands.hpp"
#include "platform/gtk/gtk_platform.hpp"

namespace {

void install_subsystems(quorvel::desktop::App& app) {
  quorvel::meetings::install_meetings(app);
  quorvel::reminders::ReminderLoopSteps steps;
  steps.import_ics_folder = quorvel::meetings::import_ics_folder;
  quorvel::reminders::install_reminders(app, steps);
  quorvel::widget::install_widget(app);
  quorvel::desktop::install_window_commands(app);
  quorvel::desktop::install_cloud_secret_commands(app);
}

}  // namespace

int main() {
  auto platform = quorvel::platform::gtk::make_gtk_platform();
  quorvel::desktop::run(
      *platform,
      [] { return std::any(std::make_shared<const quorvel::config::Context>(quorvel::config::generated_context())); },
      install_subsystems);
}
