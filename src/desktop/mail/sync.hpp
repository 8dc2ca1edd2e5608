#pragma once
// Synchronisation runs of every enabled account.
#include "desktop/app.hpp"

namespace quorvel::mail_shell {

// Starts one run on a detached thread of its own and returns at once.
void spawn_sync(desktop::App& app);

}  // namespace quorvel::mail_shell
