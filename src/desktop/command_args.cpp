/*
 * Builds the error text for a call that sent bytes where a command expects a named argument.
 */
#include "desktop/command_args.hpp"

namespace quorvel::desktop {

std::string bytes_payload_message(std::string_view command, std::string_view key) {
  std::string s = "command ";
  s.append(command).append(" expected a value for key ").append(key).append(" but the IPC call used a bytes payload");
  return s;
}

}  // namespace quorvel::desktop
