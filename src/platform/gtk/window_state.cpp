/*
 * Turns a window's position, size and maximized flag into one line of five fields and back. The
 * reader splits on spaces and newlines, converts each field strictly and gives up on the whole
 * text at the first fault, so a caller gets a complete state or none.
 */
#include "platform/gtk/window_state.hpp"

#include <charconv>
#include <vector>

namespace quorvel::platform::gtk {

namespace {

constexpr int kLargestSide = 32'767;

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto start = text.find_first_not_of(" \n", at);
    if (start == std::string_view::npos) break;
    // The last word may have no separator after it: npos is the largest size value, so min yields
    // the text's length.
    const auto end = std::min(text.find_first_of(" \n", start), text.size());
    out.push_back(text.substr(start, end - start));
    at = end;
  }
  return out;
}

std::optional<int> number(std::string_view word) {
  int value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  // from_chars stops at the first character it cannot use, so "12px" ends early and is refused.
  if (ec != std::errc{} || end != word.data() + word.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string window_state_text(const WindowState& s) {
  return std::to_string(s.x) + " " + std::to_string(s.y) + " " + std::to_string(s.width) + " " + std::to_string(s.height) +
         " " + (s.maximized ? "1" : "0") + "\n";
}

std::optional<WindowState> parse_window_state(std::string_view text) {
  const auto parts = words(text);
  if (parts.size() != 5) return std::nullopt;
  const auto x = number(parts[0]), y = number(parts[1]), width = number(parts[2]), height = number(parts[3]);
  if (!x || !y || !width || !height || (parts[4] != "0" && parts[4] != "1")) return std::nullopt;
  // Only the sizes are bounded; x and y may be negative.
  if (*width < 1 || *height < 1 || *width > kLargestSide || *height > kLargestSide) return std::nullopt;
  return WindowState{*x, *y, *width, *height, parts[4] == "1"};
}

std::string window_state_file(std::string_view label) { return "window-" + std::string(label) + ".state"; }

}  // namespace quorvel::platform::gtk
