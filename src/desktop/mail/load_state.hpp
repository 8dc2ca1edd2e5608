#pragma once
// The mail state as start-up loads it: the legacy event store migrated once, the accounts file read,
// and today's mail meetings computed from the stored events.
#include "desktop/app.hpp"
#include "desktop/mail_state.hpp"

namespace quorvel::mail_shell {

desktop::MailState load_mail_state(desktop::App& app);

}  // namespace quorvel::mail_shell
