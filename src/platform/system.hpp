#pragma once
// Facilities every real implementation shares: the system clocks, real sleeping, detached threads and
// the per-user data folder of the freedesktop layout.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/platform.hpp"

namespace quorvel::platform {

std::int64_t system_now_ms();
LocalTime system_local_now();
void system_sleep_for(std::chrono::milliseconds duration);
// Starts a detached thread with the default stack; what `body` throws is caught and dropped.
void start_detached_thread(std::function<void()> body);

// $XDG_DATA_HOME/<identifier>, or ~/.local/share/<identifier> when XDG_DATA_HOME is unset, empty or
// relative; none when neither can be known. Not created here.
std::optional<std::filesystem::path> xdg_app_data_dir(const std::string& identifier);

}  // namespace quorvel::platform
