#include "desktop/mail/sync.hpp"

namespace quorvel::mail_shell {

// The synchronisation run itself is not part of the back end yet: starting one does nothing.
void spawn_sync(desktop::App&) {}

}  // namespace quorvel::mail_shell
