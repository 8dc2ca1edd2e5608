#pragma once
// The widget watcher: while the widget stands in for the main window, it keeps the widget shown, on a
// monitor that exists and on top, every 5 seconds.
#include <chrono>

namespace quorvel::desktop {
class App;
}

namespace quorvel::widget {

inline constexpr std::chrono::seconds watch_period{5};

// One pass: nothing outside widget mode or while the left button is held (a drag may be going on);
// gives up widget mode when the main window is visible; otherwise shows a hidden or minimised widget,
// brings it back when its centre lies on no monitor's work area, and puts it at the top of the
// always-on-top band unless the quick-add, detail or alarm window is visible.
void widget_watch_step(desktop::App& app);

// The watcher thread's body: forever, wait 5 s, then one pass.
[[noreturn]] void widget_watch_loop(desktop::App& app);

}  // namespace quorvel::widget
