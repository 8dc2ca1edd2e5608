#pragma once
// The labels of the six windows and the sizes the shell gives them.
#include "platform/platform.hpp"

namespace quorvel::desktop::windows {

inline constexpr const char* kMain = "main";
inline constexpr const char* kWidget = "widget";
inline constexpr const char* kQuickadd = "quickadd";
inline constexpr const char* kAlarm = "alarm";
inline constexpr const char* kDetail = "detail";
inline constexpr const char* kLogin = "login";

inline constexpr const char* kAll[] = {kMain, kWidget, kQuickadd, kAlarm, kDetail, kLogin};

// The expanded widget, in logical pixels.
inline constexpr platform::LogicalSize kExpandedWidgetSize{300, 500};

}  // namespace quorvel::desktop::windows
