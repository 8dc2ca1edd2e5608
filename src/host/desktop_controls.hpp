#pragma once
// Host controls that script the in-memory desktop the widget and window commands look at:
//
//   .monitors <json>         the monitor list: an array of {"name", "bounds": {x, y, width, height},
//                            "workArea": {...} (the bounds when left out), "scale" (1), "primary"}; the
//                            primary one is the one marked, else the first; null: the list cannot be had
//   .cursor <x> <y>          the pointer, physical pixels (real numbers); `.cursor none`: unreadable
//   .button down|up          the left mouse button
//   .window <label> <json>   creates the window or changes what is given of {"visible", "minimized",
//                            "x", "y", "width", "height", "scale", "monitor" (an index into the monitor
//                            list, or null: unknown), "unreadable" (every query fails), "exists" (false
//                            removes it)}; "x"/"y" or "width"/"height" null make them unreadable
//   .widget-watch            one step of the widget watcher, which the host does not run by itself
#include <optional>
#include <string_view>
#include <vector>

#include "platform/fake/fake_platform.hpp"
#include "records/json.hpp"
#include "records/result.hpp"

namespace quorvel::host {

class Host;

struct MonitorScript {
  std::optional<std::vector<platform::Monitor>> monitors;  // none: the list cannot be had
  std::optional<platform::Monitor> primary;
};
Result<MonitorScript> monitors_from_json(const json::Value& value);

// Applies the members given to the window; `monitors` is the list the indices refer to.
Result<void> apply_window_state(const json::Value& state, const std::vector<platform::Monitor>& monitors,
                                platform::fake::FakeWindow& window);

// Registers `.monitors`, `.cursor`, `.button`, `.window` and `.widget-watch`, and makes the desktop's waits last as
// long as they would on a real desktop, so that a drag or a snap ends when the button goes up.
void install_desktop_controls(Host& host);

}  // namespace quorvel::host
