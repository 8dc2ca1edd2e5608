#include "platform/gtk/web_rules.hpp"

#include "records/json.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace quorvel::platform::gtk {
namespace {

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

std::string asset_path(std::string_view uri) {
  if (!is_own_page(uri)) return {};
  std::string_view path = uri.substr(kPageOrigin.size() - 1);
  if (path.empty()) return "/index.html";
  path = path.substr(0, path.find_first_of("?#"));
  if (path == "/") return "/index.html";
  return std::string(path);
}

std::string js_string(std::string_view text) {
  std::string out;
  json::write_string(out, text);
  return out;
}

std::string label_script(std::string_view label) {
  return "window.__QUORVEL_LABEL__ = " + js_string(label) + ";";
}

std::string event_script(std::string_view name, std::string_view payload_json) {
  // The payload travels as a string and is parsed by the page, so a payload is only ever data.
  return "(function(){var r = window.__quorvelReceive; if (typeof r === 'function') r(" + js_string(name) +
         ", JSON.parse(" + js_string(payload_json) + "));})();";
}

}  // namespace quorvel::platform::gtk
