#pragma once
// The whole back end assembled: the generated context, every subsystem installed into the shell, and
// the process's run step. The desktop program and the headless host both start from here.
#include "desktop/app.hpp"
#include "desktop/reminders/reminder_loop.hpp"
#include "platform/platform.hpp"

namespace quorvel::desktop {

// config::generated_context() as the platform's `build` takes it.
std::shared_ptr<const config::Context> make_generated_context();

// The steps the reminder loop runs before its tick: the Outlook meeting export and the drop-folder import.
reminders::ReminderLoopSteps reminder_loop_steps();

// Registers every subsystem's command bodies, background threads and shell steps. A subsystem adds
// its own installer here, e.g. `install_reminders(app);`.
void install_subsystems(App& app);

// The run step of the desktop program: start-up with every subsystem, then the process ends.
[[noreturn]] void run(platform::Platform& platform);

}  // namespace quorvel::desktop
