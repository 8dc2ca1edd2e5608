/*
 * Runs work on a platform thread, dropping its exceptions; the App must outlive it.
 */
#include "desktop/app.hpp"

namespace quorvel::desktop {

void start_thread(App& app, std::function<void(App&)> body) {
  app.platform.start_thread([&app, body = std::move(body)] {
    try {
      body(app);
    } catch (...) {
    }
  });
}

}  // namespace quorvel::desktop
