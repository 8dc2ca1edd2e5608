/*
 * Assigns functions to the app's hooks without calling them, so loading the state and
 * synchronising begin only when the app invokes those hooks.
 */
#include "desktop/mail/mail_install.hpp"

#include "desktop/mail/account_commands.hpp"
#include "desktop/mail/load_state.hpp"
#include "desktop/mail/message_commands.hpp"
#include "desktop/mail/sync.hpp"

namespace quorvel::mail_shell {

void install_mail(desktop::App& app) {
  register_account_commands(app);
  register_message_commands(app);
  app.threads.load_mail_state = load_mail_state;
  app.threads.mail_autosync_loop = mail_autosync_loop;
  app.steps.start_mail_sync = spawn_sync;
}

}  // namespace quorvel::mail_shell
