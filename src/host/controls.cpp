#include "host/host.hpp"

namespace quorvel::host {

void install_host_controls(Host& host) {
  host.add_control("quit", [](Host&, std::string_view) -> Result<void> { return {}; });
  host.add_deferred_command("drag_widget_tab");
  host.add_deferred_command("snap_widget");
}

}  // namespace quorvel::host
