#include "host/mail_controls.hpp"

#include "desktop/mail/sync.hpp"
#include "host/host.hpp"

namespace quorvel::host {

void install_mail_controls(Host& host) {
  host.add_control("mail-auto", [](Host& h, std::string_view) -> Result<void> {
    mail_shell::autosync_round(h.app());
    return {};
  });
}

}  // namespace quorvel::host
