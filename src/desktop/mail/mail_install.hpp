#pragma once
// Plugs the mail subsystem into the shell: its commands, the start-up load of its state, the
// auto-sync thread and the run that starts when a user signs in.
#include "desktop/app.hpp"

namespace quorvel::mail_shell {

void install_mail(desktop::App& app);

}  // namespace quorvel::mail_shell
