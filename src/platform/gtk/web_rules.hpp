#pragma once
// The rules the web views follow, as plain functions: which addresses belong to our own page, which
// links may be handed to the system, and the scripts that carry the label and the events to a page.
#include <string>
#include <string_view>

#include "config/origin.hpp"

namespace quorvel::platform::gtk {

using config::is_own_page;
using config::kPageOrigin;
using config::kScheme;

// The one script message handler that carries the pages' commands.
inline constexpr std::string_view kBridgeHandler = "quorvel";

// True for the addresses that a page may have opened by the system: http, https, mailto and tel.
bool is_external_link(std::string_view uri);

// The path of an asset request ("/index.html" for the bare origin), or "" when the address is not ours.
std::string asset_path(std::string_view uri);

// `text` as a JSON and script string literal, quotes included.
std::string js_string(std::string_view text);

// The script run at document start in every frame-top document of the window `label`.
std::string label_script(std::string_view label);

// The script run at document start that gives the page a standard `Notification` object whose
// notifications go to the desktop's notifier (through the reserved command "plugin:notify").
std::string notification_script();

// The script that hands the event `name` with its JSON payload to the page's receiver.
std::string event_script(std::string_view name, std::string_view payload_json);

}  // namespace quorvel::platform::gtk
