#pragma once
// The credential store's failure texts. Every implementation of the store reports its failures with
// these, so that the commands can hand them to the page unchanged.
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::platform::credential_errors {

// The store answered with a failure.
inline std::string store_failed(std::string_view cause) {
  return "Platform secure storage failure: " + std::string(cause);
}
// The store could not be reached at all.
inline std::string store_unreachable(std::string_view cause) {
  return "Couldn't access platform secure storage: " + std::string(cause);
}
inline constexpr std::string_view not_utf8 = "Data is not UTF-8 encoded";
// `list` names the matching entries.
inline std::string ambiguous(std::size_t count, std::string_view list) {
  return "Entry is matched by " + std::to_string(count) + " credentials: " + std::string(list);
}

}  // namespace quorvel::platform::credential_errors
