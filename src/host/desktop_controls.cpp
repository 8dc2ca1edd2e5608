/*
 * Turns the text after a host control into changes of the fake desktop, which the widget code then
 * reads through its usual platform queries. The JSON readers check member by member and pass back
 * the first error, and members left out keep the value already there. The monitor list is also
 * kept in a store shared with `.window`, because a window names its monitor by index; `.monitors`
 * therefore has to come before a `.window` that uses one.
 */
#include "host/desktop_controls.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "desktop/widget/watcher.hpp"
#include "host/host.hpp"
#include "records/records_json.hpp"

namespace quorvel::host {
namespace {

using platform::fake::FakeWindow;

// Reads wide first, then narrows, so 2147483648 is refused with its value in the message instead
// of wrapping to a negative coordinate.
Result<std::int32_t> i32_from_value(const json::Value& v) {
  auto wide = i64_from_value(v);
  if (!wide) return wide;
  if (*wide < std::numeric_limits<std::int32_t>::min() || *wide > std::numeric_limits<std::int32_t>::max()) {
    return make_error("integer out of the 32-bit range: " + std::to_string(*wide));
  }
  return static_cast<std::int32_t>(*wide);
}

// Reads member `key` of `object` with `read` into `field` when it is there.
template <typename T, typename Reader>
Result<bool> read_member(const json::Value& object, std::string_view key, Reader read, T& field) {
  // The answer tells three cases apart: an error for a wrong value, false for a missing member
  // with `field` untouched, and true once it is set. Callers therefore preset their defaults in
  // `field`.
  const json::Value* v = object.find(key);
  if (v == nullptr) return false;
  auto r = read(*v);
  if (!r) return make_error("`" + std::string(key) + "`: " + r.error());
  field = std::move(r).value();
  return true;
}

// Leaves the enclosing function with the error if there is one and drops the value otherwise, so
// the false of a missing member does not stop the reading. The do-while makes it a single
// statement.
#define QUORVEL_TRY(expr)                       \
  do {                                          \
    auto r_ = (expr);                           \
    if (!r_) return r_;                         \
  } while (false)

Result<platform::Rect> rect_from_value(const json::Value& v) {
  if (!v.is_object()) return make_error("a rectangle is an object {x, y, width, height}");
  platform::Rect r;
  QUORVEL_TRY(read_member(v, "x", i32_from_value, r.x));
  QUORVEL_TRY(read_member(v, "y", i32_from_value, r.y));
  QUORVEL_TRY(read_member(v, "width", u32_from_value, r.width));
  QUORVEL_TRY(read_member(v, "height", u32_from_value, r.height));
  return r;
}

Result<double> parse_real(std::string_view text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be used up: `12px` parses as 12 but stops before the end and is refused,
  // as is an empty text.
  if (ec != std::errc() || end != text.data() + text.size()) return make_error("not a number: " + std::string(text));
  return value;
}

}  // namespace

Result<MonitorScript> monitors_from_json(const json::Value& value) {
  MonitorScript script;
  // null leaves the list unset, which differs from `[]`: that one is set but holds no monitor.
  if (value.is_null()) return script;
  if (!value.is_array()) return make_error("the monitors are an array, or null");
  script.monitors.emplace();
  for (const json::Value& item : value.as_array()) {
    if (!item.is_object()) return make_error("a monitor is an object");
    platform::Monitor m;
    bool primary = false;
    QUORVEL_TRY(read_member(item, "name", string_from_value, m.name));
    auto bounds = read_member(item, "bounds", rect_from_value, m.bounds);
    if (!bounds) return bounds;
    if (!*bounds) return make_error("a monitor needs its `bounds`");
    // Set ahead of the read, so the bounds stand in for a missing `workArea`. One that is given
    // replaces them whole: sides it leaves out take Rect's defaults, not those of the bounds.
    m.work_area = m.bounds;
    QUORVEL_TRY(read_member(item, "workArea", rect_from_value, m.work_area));
    QUORVEL_TRY(read_member(item, "scale", f64_from_value, m.scale_factor));
    QUORVEL_TRY(read_member(item, "primary", bool_from_value, primary));
    // The first marked monitor wins; a later mark changes nothing. The copy is taken before `m` is
    // moved from.
    if (primary && !script.primary) script.primary = m;
    script.monitors->push_back(std::move(m));
  }
  if (!script.primary && !script.monitors->empty()) script.primary = script.monitors->front();
  return script;
}

// Changes `w` member by member, so an error leaves those before it already changed; a caller that
// needs all or nothing passes a copy.
Result<void> apply_window_state(const json::Value& state, const std::vector<platform::Monitor>& monitors,
                                FakeWindow& w) {
  if (!state.is_object()) return make_error("the window state is an object");
  QUORVEL_TRY(read_member(state, "visible", bool_from_value, w.visible));
  QUORVEL_TRY(read_member(state, "minimized", bool_from_value, w.minimized));
  QUORVEL_TRY(read_member(state, "unreadable", bool_from_value, w.fail_queries));

  // Members that may be null, which makes the window's answer to that query unreadable.
  auto nullable = [&](std::string_view key, auto read, auto apply) -> Result<void> {
    const json::Value* v = state.find(key);
    if (v == nullptr) return {};
    if (v->is_null()) {
      apply(std::nullopt);
      return {};
    }
    auto r = read(*v);
    if (!r) return make_error("`" + std::string(key) + "`: " + r.error());
    apply(std::optional(std::move(r).value()));
    return {};
  };
  auto point = [&](std::string_view key, std::int32_t platform::Point::*coord) {
    return nullable(key, i32_from_value, [&](std::optional<std::int32_t> c) {
      if (!c) return w.position.reset();
      // Giving one coordinate makes an unreadable position readable again, with the other
      // coordinate at its default.
      if (!w.position) w.position = platform::Point{};
      (*w.position).*coord = *c;
    });
  };
  auto size = [&](std::string_view key, std::uint32_t platform::Size::*side) {
    return nullable(key, u32_from_value, [&](std::optional<std::uint32_t> s) {
      if (!s) return w.size.reset();
      if (!w.size) w.size = platform::Size{};
      (*w.size).*side = *s;
    });
  };
  QUORVEL_TRY(point("x", &platform::Point::x));
  QUORVEL_TRY(point("y", &platform::Point::y));
  QUORVEL_TRY(size("width", &platform::Size::width));
  QUORVEL_TRY(size("height", &platform::Size::height));
  QUORVEL_TRY(nullable("scale", f64_from_value, [&](std::optional<double> s) { w.scale = s; }));

  // The callback returns nothing, so a bad index gets out through this variable. With two
  // monitors, index 2 is refused and the window keeps the monitor it had.
  std::optional<std::string> monitor_error;
  QUORVEL_TRY(nullable("monitor", u32_from_value, [&](std::optional<std::uint32_t> index) {
    if (!index) return w.monitor.reset();
    if (*index >= monitors.size()) {
      monitor_error = "`monitor`: no monitor " + std::to_string(*index);
      return;
    }
    w.monitor = monitors[*index];
  }));
  if (monitor_error) return make_error(*monitor_error);
  return {};
}

void install_desktop_controls(Host& host) {
  struct Shared {
    std::mutex mutex;
    std::vector<platform::Monitor> monitors;
  };
  // Held by both controls that use the list, as they outlive this call.
  auto shared = std::make_shared<Shared>();

  host.fake().set_on_sleep([](std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); });

  host.add_control("monitors", [shared](Host& h, std::string_view rest) -> Result<void> {
    auto value = json::parse(rest);
    if (!value) return value;
    auto script = monitors_from_json(*value);
    if (!script) return script;
    {
      std::lock_guard lock(shared->mutex);
      // After null this copy is empty, so any index is refused, while the fake desktop gets the
      // unset list itself.
      shared->monitors = script->monitors.value_or(std::vector<platform::Monitor>{});
    }
    h.fake().set_monitors(script->monitors);
    h.fake().set_primary_monitor(script->primary);
    return {};
  });

  host.add_control("cursor", [](Host& h, std::string_view rest) -> Result<void> {
    if (rest == "none") {
      h.fake().set_cursor(std::nullopt);
      return {};
    }
    const auto [x_text, y_text] = split_word(rest);
    auto x = parse_real(x_text);
    auto y = parse_real(y_text);
    if (!x || !y) return make_error("usage: .cursor <x> <y> | .cursor none");
    h.fake().set_cursor(platform::PointF{*x, *y});
    return {};
  });

  host.add_control("button", [](Host& h, std::string_view rest) -> Result<void> {
    if (rest != "down" && rest != "up") return make_error("usage: .button down|up");
    h.fake().set_left_button(rest == "down");
    return {};
  });

  host.add_control("widget-watch", [](Host& h, std::string_view) -> Result<void> {
    widget::widget_watch_step(h.app());
    return {};
  });

  host.add_control("window", [shared](Host& h, std::string_view rest) -> Result<void> {
    const auto [label_view, state_text] = split_word(rest);
    if (label_view.empty()) return make_error("usage: .window <label> <json state>");
    const std::string label(label_view);
    auto state = json::parse(state_text.empty() ? "{}" : state_text);
    if (!state) return state;
    // Only a literal false removes the window, and the other members are then ignored; `exists`
    // true or of another kind has no effect.
    if (const json::Value* exists = state->find("exists"); exists != nullptr && exists->is_bool() && !exists->as_bool()) {
      h.fake().remove_window(label);
      return {};
    }
    std::vector<platform::Monitor> monitors;
    {
      std::lock_guard lock(shared->mutex);
      // Copied out, so the list's lock is not held while the window is being changed.
      monitors = shared->monitors;
    }
    // Changed in place under the desktop's lock, so that a drag going on keeps its own moves.
    Result<void> applied;
    if (h.fake().window(label)) {
      h.fake().update_window(label, [&](FakeWindow& w) {
        // Tried on a copy: with two monitors, {"visible": true, "monitor": 9} fails at its second
        // member, and the window keeps its old visibility as well.
        FakeWindow changed = w;
        applied = apply_window_state(*state, monitors, changed);
        if (applied) w = changed;
      });
    } else {
      FakeWindow w;
      applied = apply_window_state(*state, monitors, w);
      if (applied) h.fake().add_window(label, w);
    }
    if (!applied) return applied;
    return {};
  });
}

#undef QUORVEL_TRY

}  // namespace quorvel::host
