#pragma once
// What the GTK desktop needs to know of the application to build it: the windows with their options
// (as the configuration declares them), the embedded files of the page and the window icon.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/app_config.hpp"

namespace quorvel::platform::gtk {

using WindowPlan = config::WindowConfig;


struct Asset {
  std::vector<std::uint8_t> bytes;
  std::string mime;
};

// The page's files by path ("/index.html", "/assets/…"); none for a path that is not embedded.
using AssetLookup = std::function<std::optional<Asset>(const std::string& path)>;

// A square RGBA image, rows from the top.
struct IconImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

struct AppPlan {
  std::string identifier;
  std::vector<config::WindowConfig> windows;  // created in this order
  AssetLookup assets;
  IconImage icon;
  // What the pages may ask of the host; every host operation is checked against it.
  config::Capability capability;
  // The cloud server the pages take as their built-in one for this run, when one is given
  // (QUORVEL_SERVER, as `make run` sets it for the local cloud service); else their own.
  std::optional<std::string> built_in_server;
  // The windows whose pages load only once the window is first shown (or once too many events wait
  // for them, see WaitingEvents); every other window's page loads at start.
  std::vector<std::string> pages_loaded_when_shown;
};

}  // namespace quorvel::platform::gtk
