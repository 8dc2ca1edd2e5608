#pragma once
// The rules the web views follow, as plain functions: which addresses belong to our own page, which
// links may be handed to the system, the scripts that carry the label and the events to a page, and
// whether there is a GPU to draw with.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>

#include "config/external_link.hpp"
#include "config/origin.hpp"

namespace quorvel::platform::gtk {

using config::is_external_link;
using config::is_own_page;
using config::kPageOrigin;
using config::kScheme;

// The one script message handler that carries the pages' commands.
inline constexpr std::string_view kBridgeHandler = "quorvel";


// The path of an asset request ("/index.html" for the bare origin), or "" when the address is not ours.
std::string asset_path(std::string_view uri);

// `text` as a JSON and script string literal, quotes included.
std::string js_string(std::string_view text);

// The script run at document start in every frame-top document of the window `label`.
std::string label_script(std::string_view label);
// The document-start script that gives a page the cloud server this run takes as its built-in one
// (the page checks it as it checks a typed server).
std::string built_in_server_script(std::string_view origin);

// The script run at document start in every frame below the top one: it takes the bridge out of
// the frame's reach, so that only the top document can send a command. The handler's own check
// reads the view's address, which is the top document's whatever frame sent the message.
std::string subframe_script();

// The script run at document start that gives the page a standard `Notification` object whose
// notifications go to the desktop's notifier (through the reserved command "plugin:notify").
std::string notification_script();

// The script that hands the event `name` with its JSON payload to the page's receiver, or, while the
// page has none yet, adds it to the page's list of events waiting for one.
std::string event_script(std::string_view name, std::string_view payload_json);

// Whether `dri` (the folder of the kernel's graphics devices, /dev/dri) holds a GPU render node
// (renderD128 and the like).
bool has_render_node(const std::filesystem::path& dri);

// A primary-button press on a view, in root-window coordinates: where a window drag starts, and
// whether it was the second press of a double press.
struct Press {
  bool valid = false;
  std::uint32_t time = 0;  // ms, the display server's clock
  double x = 0;
  double y = 0;
  bool second_of_double = false;
  bool used = false;  // its double press has toggled the window already
};

// The press that follows `before`: the second of a double press when it comes within `double_time`
// ms and `distance` px of a press that was not itself one (a third quick press starts anew).
Press next_press(const Press& before, std::uint32_t time, double x, double y, std::uint32_t double_time,
                 double distance);

// Whether a page whose process ended on its own is loaded again: a page that keeps ending (a crash on
// every load) is given up after `kTries` ends within `kSpan`, instead of being loaded over and over.
class PageRestarts {
 public:
  static constexpr int kTries = 3;
  static constexpr std::chrono::seconds kSpan{60};

  // Called at each end of the page's process; true when the page is to be loaded again.
  bool allow(std::chrono::steady_clock::time_point now);

 private:
  std::deque<std::chrono::steady_clock::time_point> recent_;
};

}  // namespace quorvel::platform::gtk
