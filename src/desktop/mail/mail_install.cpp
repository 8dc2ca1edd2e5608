#include "desktop/mail/mail_install.hpp"

#include "desktop/mail/account_commands.hpp"
#include "desktop/mail/load_state.hpp"

namespace quorvel::mail_shell {

void install_mail(desktop::App& app) {
  register_account_commands(app);
  app.threads.load_mail_state = load_mail_state;
}

}  // namespace quorvel::mail_shell
