#include "platform/gtk/web_rules.hpp"

#include <cmath>
#include <cstdio>

#include "config/capability.hpp"

namespace quorvel::platform::gtk {

std::string asset_path(std::string_view uri) {
  if (!is_own_page(uri)) return {};
  std::string_view path = uri.substr(kPageOrigin.size() - 1);
  if (path.empty()) return "/index.html";
  path = path.substr(0, path.find_first_of("?#"));
  if (path == "/") return "/index.html";
  return std::string(path);
}

std::string js_string(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == '<') {
      // Control characters, and '<' so that no text can close a script element.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else if (c == 0xE2 && text.substr(i + 1, 1) == "\x80" && (text.substr(i + 2, 1) == "\xA8" || text.substr(i + 2, 1) == "\xA9")) {
      // U+2028 and U+2029 end lines in older script parsers.
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

std::string label_script(std::string_view label) {
  return "window.__QUORVEL_LABEL__ = " + js_string(label) + ";";
}

std::string built_in_server_script(std::string_view origin) {
  return "window.__QUORVEL_SERVER__ = " + js_string(origin) + ";";
}

std::string subframe_script() {
  // Nothing of the frame has run yet, so `top` is still the real one. The namespace itself cannot
  // be removed, but its `messageHandlers` accessor can: once deleted from the frame's own objects,
  // no script of the frame can reach a handler again.
  return R"js(if (window !== window.top) {
  for (let o = window.webkit; o; o = Object.getPrototypeOf(o)) delete o.messageHandlers;
})js";
}

std::string notification_script() {
  return R"js((function () {
  const post = (args) => {
    const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.)js" +
         std::string(kBridgeHandler) + R"js(;
    if (handler) handler.postMessage({cmd: )js" + js_string(config::kNotifyOperation) + R"js(, args}).catch(() => {});
  };
  class Notification extends EventTarget {
    constructor(title, options = {}) {
      super();
      this.title = String(title);
      this.body = options.body === undefined ? "" : String(options.body);
      this.tag = options.tag === undefined ? "" : String(options.tag);
      this.data = options.data === undefined ? null : options.data;
      this.onclick = this.onshow = this.onerror = this.onclose = null;
      post({title: this.title, body: this.body});
    }
    close() {}
    static get permission() { return "granted"; }
    static requestPermission(callback) {
      if (typeof callback === "function") callback("granted");
      return Promise.resolve("granted");
    }
  }
  Object.defineProperty(window, "Notification", {value: Notification, writable: true, configurable: true});
})();)js";
}

std::string event_script(std::string_view name, std::string_view payload_json) {
  // The payload travels as a string and is parsed by the page, so a payload is only ever data. A page
  // whose scripts have not taken the events yet finds them, in their order, in __quorvelWaiting.
  return "(function(){var r = window.__quorvelReceive, n = " + js_string(name) + ", p = JSON.parse(" +
         js_string(payload_json) +
         "); if (typeof r === 'function') r(n, p); else (window.__quorvelWaiting = window.__quorvelWaiting || []).push([n, p]);})();";
}

Press next_press(const Press& before, std::uint32_t time, double x, double y, std::uint32_t double_time,
                 double distance) {
  const bool second = before.valid && !before.second_of_double && time - before.time <= double_time &&
                      std::abs(x - before.x) <= distance && std::abs(y - before.y) <= distance;
  return Press{true, time, x, y, second, false};
}

bool has_render_node(const std::filesystem::path& dri) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dri, ec)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

bool PageRestarts::allow(std::chrono::steady_clock::time_point now) {
  while (!recent_.empty() && now - recent_.front() >= kSpan) recent_.pop_front();
  if (static_cast<int>(recent_.size()) >= kTries) return false;
  recent_.push_back(now);
  return true;
}

}  // namespace quorvel::platform::gtk
