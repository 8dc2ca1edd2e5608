/*
 * Gathers the host's controls; `quit` itself only answers ok, as Host::handle_line ends the
 * session by its name, and the two deferred commands leave the reader free for further lines while
 * they run.
 */
#include "host/desktop_controls.hpp"
#include "host/host.hpp"
#include "host/mail_controls.hpp"
#include "host/reminder_controls.hpp"

namespace quorvel::host {

void install_host_controls(Host& host) {
  host.add_control("quit", [](Host&, std::string_view) -> Result<void> { return {}; });
  host.add_deferred_command("drag_widget_tab");
  host.add_deferred_command("snap_widget");
  install_reminder_controls(host);
  install_desktop_controls(host);
  install_mail_controls(host);
}

}  // namespace quorvel::host
