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

// `text` with its %XX escapes decoded and ASCII letters lower-cased.
std::string decoded_lower(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    }
  }
  return out;
}

// Whether a mailto address asks the mail program to attach a file ("attach" or "attachment" among
// its header fields, in any letter case or escaped): mail programs honour it, so a link could send
// out a file of the user's.
bool asks_attachment(std::string_view mailto) {
  const std::size_t query = mailto.find('?');
  if (query == std::string_view::npos) return false;
  std::string_view rest = mailto.substr(query + 1);
  for (;;) {
    const std::size_t amp = rest.find('&');
    const std::string_view field = rest.substr(0, amp);
    const std::string name = decoded_lower(field.substr(0, field.find('=')));
    if (name == "attach" || name == "attachment") return true;
    if (amp == std::string_view::npos) return false;
    rest.remove_prefix(amp + 1);
  }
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
  if (scheme == "mailto" && asks_attachment(uri)) return false;
  return uri.size() > scheme.size() + 1;
}

}  // namespace quorvel::config
