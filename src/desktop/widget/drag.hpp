#pragma once
// The two widget commands that wait on the mouse: the tab drag, which follows the pointer along the
// screen edges while the left button is held, and the snap after the button's release. Both block; they
// run on worker threads and reach the windows only through the platform.
#include <chrono>

#include "desktop/widget/geometry.hpp"
#include "platform/platform.hpp"

namespace quorvel::desktop {
class App;
}

namespace quorvel::widget {

inline constexpr std::chrono::milliseconds drag_poll_interval{8};
// Polls after which a move the window has still not made is asked for again (a busy display server
// can lose one while the window is also being resized).
inline constexpr int drag_move_retry_polls = 12;
inline constexpr std::chrono::milliseconds snap_wait_step{40};
inline constexpr std::chrono::milliseconds snap_longest_wait{15000};

// Moves the widget's tab with the pointer until the button is released or a read fails, then keeps it
// on top. Answers the edge it ended at; none when the widget, its geometry or the pointer is missing
// at the start (then nothing else is done).
Edge drag_widget_tab(platform::Platform& p);

// Waits while the left button is held (15 s at the most), then snaps a collapsed widget to its nearest
// edge; none when the widget is expanded or missing.
Edge snap_widget(desktop::App& app);

}  // namespace quorvel::widget
