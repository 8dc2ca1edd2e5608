#include "config/external_link.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace quorvel::config {
namespace {

// The scheme before the first ':' in lower case, or "" when there is none or it holds a character
// a scheme cannot.
std::string lower_scheme(std::string_view uri) {
  auto colon = uri.find(':');
  if (colon == std::string_view::npos) return {};
  std::string scheme(uri.substr(0, colon));
  for (char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  }
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme;
}

}  // namespace

bool is_external_link(std::string_view uri) {
  static constexpr std::array<std::string_view, 4> allowed{"http", "https", "mailto", "tel"};
  auto scheme = lower_scheme(uri);
  if (scheme.empty()) return false;
  if (std::find(allowed.begin(), allowed.end(), scheme) == allowed.end()) return false;
  if (scheme == "http" || scheme == "https") {
    // A web address needs a host: "https:" or "https:/x" is not one.
    auto rest = uri.substr(scheme.size() + 1);
    return rest.size() > 2 && rest.substr(0, 2) == "//";
  }
  return uri.size() > scheme.size() + 1;
}

}  // namespace quorvel::config
