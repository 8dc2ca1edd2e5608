#pragma once
// Where a resizable window stood and how big it was when last seen, kept in the data folder so that
// the next start opens it the same way, as GTK applications do; one small text file per window.
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::platform::gtk {

struct WindowState {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool maximized = false;
  bool operator==(const WindowState&) const = default;
};

// "x y width height maximized" ("0" or "1"), one line.
std::string window_state_text(const WindowState& state);

// The state a text holds; none for a text of any other shape, or with a size below 1 or above 32,767.
std::optional<WindowState> parse_window_state(std::string_view text);

// The file name of a window's state in the data folder: "window-<label>.state".
std::string window_state_file(std::string_view label);

}  // namespace quorvel::platform::gtk
