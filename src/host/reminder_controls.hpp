#pragma once
// Host controls of the reminders: `.now <%Y-%m-%dT%H:%M:%S[.fff]>` sets the local wall clock (in the
// process's time zone) and holds it still, `.session on|off` sets the session flag and `.tick` runs one
// pass of the reminder loop.
#include "host/host.hpp"

namespace quorvel::host {

void install_reminder_controls(Host& host);

}  // namespace quorvel::host
