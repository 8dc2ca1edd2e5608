#pragma once
// The default window icon: the 32-pixel image of icons/icon.ico as RGBA pixels. Every window
// carries it, and the desktop shell uses it for the tray icon.
#include <cstdint>
#include <span>

namespace quorvel::config {

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;  // width × height × 4 bytes, rows from the top
};

Image default_window_icon();

}  // namespace quorvel::config
