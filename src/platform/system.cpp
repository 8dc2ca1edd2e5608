/*
 * Wraps the system clocks, thread sleep and the environment for the rest of the program. Local
 * time is built from a single reading of system_now_ms, so its seconds and its milliseconds belong
 * to the same instant. The data folder lookup tries the environment first and turns to the user
 * database when HOME gives nothing.
 */
#include "platform/system.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <thread>

namespace quorvel::platform {

std::int64_t system_now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

LocalTime system_local_now() {
  using namespace std::chrono;
  const std::int64_t ms = system_now_ms();
  const std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  localtime_r(&secs, &tm);
  // tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 is January 2024.
  const auto day = sys_days{year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday};
  // tm stops at whole seconds, so the remainder is added back: 1500 ms gives second 1 plus 500 ms.
  return LocalTime{milliseconds{(day.time_since_epoch() + hours{tm.tm_hour} + minutes{tm.tm_min} +
                                 seconds{tm.tm_sec})
                                    .count() *
                                1000} +
                   milliseconds{ms % 1000}};
}

void system_sleep_for(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

void start_detached_thread(std::function<void()> body) {
  // An exception that left the thread's function would end the whole process through
  // std::terminate.
  std::thread([body = std::move(body)] {
    try {
      body();
    } catch (...) {
    }
  }).detach();
}

std::optional<std::filesystem::path> xdg_app_data_dir(const std::string& identifier) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && *xdg != '\0' && xdg[0] == '/') return std::filesystem::path(xdg) / identifier;
  const char* home = std::getenv("HOME");
  std::string home_dir = (home != nullptr) ? home : "";
  if (home_dir.empty()) {
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) home_dir = pw->pw_dir;
  }
  if (home_dir.empty()) return std::nullopt;
  return std::filesystem::path(home_dir) / ".local" / "share" / identifier;
}

}  // namespace quorvel::platform
