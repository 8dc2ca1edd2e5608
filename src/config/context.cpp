/*
 * Gathers the compiled-in parts into one Context, filled by position, so the values must follow
 * its field order.
 */
#include "config/context.hpp"

#include "config/embedded.hpp"

namespace quorvel::config {

Image default_window_icon() {
  return {embedded::kWindowIconSide, embedded::kWindowIconSide, embedded::window_icon_rgba()};
}

Context generated_context() {
  return {app_config(), Assets::embedded(), default_window_icon(), package_info()};
}

}  // namespace quorvel::config
