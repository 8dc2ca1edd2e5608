#pragma once
// An application on the in-memory desktop with the commands called as a page calls them.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "desktop/app.hpp"
#include "platform/fake/fake_platform.hpp"

namespace quorvel::platform {
inline void PrintTo(const Reply& r, std::ostream* os) { *os << (r.ok ? "ok " : "err ") << r.body; }
}  // namespace quorvel::platform

namespace quorvel::testing_desktop {

using platform::fake::FakePlatform;
using platform::fake::FakeWindow;
using Lines = std::vector<std::string>;

inline const platform::Monitor primary{.name = "primary", .bounds = {0, 0, 1920, 1080}, .work_area = {0, 0, 1920, 1040}};
inline const platform::Monitor second{
    .name = "second", .bounds = {1920, -200, 1280, 1024}, .work_area = {1920, -200, 1280, 1024}};

class DesktopTest : public testing::Test {
 protected:
  DesktopTest() : app(fake) {
    fake.set_command_handler([this](platform::CommandCall call) { return app.dispatcher.invoke(app, std::move(call)); });
    fake.set_monitors(std::vector<platform::Monitor>{primary, second});
    fake.set_primary_monitor(primary);
  }

  // Calls the command and waits for its reply (60 s at most), running what a task posts back to the
  // main thread.
  platform::Reply call(const std::string& name, const std::string& json = "{}") {
    std::optional<platform::Reply> reply;
    fake.call("main", name, platform::CommandArgs{json, false, {}}, [&](platform::Reply r) { reply = std::move(r); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!reply && std::chrono::steady_clock::now() < deadline) {
      fake.wait_posted(std::chrono::milliseconds(100));
      fake.drain_posted();
    }
    if (!reply) ADD_FAILURE() << name << " did not answer";
    return reply.value_or(platform::Reply{false, "no reply"});
  }

  void add_window(const std::string& label, bool visible = false, FakeWindow w = {}) {
    w.visible = visible;
    if (!w.monitor) w.monitor = primary;
    fake.add_window(label, w);
  }

  template <typename F>
  auto state(F&& f) {
    return app.reminder.with(std::forward<F>(f));
  }

  // Declared first, so the desktop outlives the application and its worker threads.
  FakePlatform fake;
  desktop::App app;
};

inline platform::Reply ok(std::string json) { return {true, std::move(json)}; }

}  // namespace quorvel::testing_desktop
