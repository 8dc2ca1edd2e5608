#pragma once
// The tab drag: follows the pointer along the screen edges while the left button is held. Blocking; it
// runs on a worker thread and reaches the windows only through the platform.
#include <chrono>

#include "desktop/widget/geometry.hpp"
#include "platform/platform.hpp"

namespace quorvel::widget {

inline constexpr std::chrono::milliseconds drag_poll_interval{8};

// Moves the widget's tab with the pointer until the button is released or a read fails, then keeps it
// on top. Answers the edge it ended at; none when the widget, its geometry or the pointer is missing
// at the start (then nothing else is done).
Edge drag_widget_tab(platform::Platform& desktop);

}  // namespace quorvel::widget
