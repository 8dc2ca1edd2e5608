#pragma once
// The generated application context: everything the host builds the application from.
#include "config/app_config.hpp"
#include "config/assets.hpp"
#include "config/window_icon.hpp"

namespace quorvel::config {

struct Context {
  AppConfig config;
  Assets assets;
  Image default_window_icon;
  PackageInfo package_info;
};

// Builds the context from the constants compiled into the program; it cannot fail.
Context generated_context();

}  // namespace quorvel::config
