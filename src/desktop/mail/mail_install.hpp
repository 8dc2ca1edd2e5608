#pragma once
// Plugs the mail subsystem into the shell: its commands and the start-up load of its state.
#include "desktop/app.hpp"

namespace quorvel::mail_shell {

void install_mail(desktop::App& app);

}  // namespace quorvel::mail_shell
