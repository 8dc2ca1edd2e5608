#pragma once
// The labels of the six windows and the sizes the shell gives them.
#include "config/window_labels.hpp"
#include "platform/platform.hpp"

namespace quorvel::desktop::windows {

using config::window_labels::kAlarm;
using config::window_labels::kAll;
using config::window_labels::kDetail;
using config::window_labels::kLogin;
using config::window_labels::kMain;
using config::window_labels::kQuickadd;
using config::window_labels::kWidget;

// The expanded widget, in logical pixels.
inline constexpr platform::LogicalSize kExpandedWidgetSize{300, 500};

}  // namespace quorvel::desktop::windows
