#pragma once
// The origin of the application's own pages: the host serves the embedded front end from its own
// scheme, and all six windows load their page from this one origin (so they share local storage).
#include <string_view>

namespace quorvel::config {

inline constexpr std::string_view kScheme = "quorvel";
inline constexpr std::string_view kPageOrigin = "quorvel://localhost/";

// True for an address on the page origin (any path, query or fragment after it).
constexpr bool is_own_page(std::string_view uri) {
  const auto root = kPageOrigin.substr(0, kPageOrigin.size() - 1);
  if (!uri.starts_with(root)) return false;
  const auto rest = uri.substr(root.size());
  // Anything but the end of the authority (a port, a longer host name, user information) makes
  // another origin.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace quorvel::config
