/*
 * Builds the two error texts of CommandArgs; for a missing required key, the first text becomes
 * the message inside the second.
 */
#include "records/command_args.hpp"

namespace quorvel {

std::string missing_key_message(std::string_view command, std::string_view key) {
  std::string s = "command ";
  s.append(command).append(" missing required key ").append(key);
  return s;
}

std::string invalid_args_message(std::string_view command, std::string_view key, std::string_view message) {
  std::string s = "invalid args `";
  s.append(key).append("` for command `").append(command).append("`: ").append(message);
  return s;
}

}  // namespace quorvel
