#pragma once
// The labels of the six windows, in the order the host creates them. Pages, the shell and the
// capability all name a window by its label.
namespace quorvel::config::window_labels {

inline constexpr const char* kMain = "main";
inline constexpr const char* kWidget = "widget";
inline constexpr const char* kQuickadd = "quickadd";
inline constexpr const char* kAlarm = "alarm";
inline constexpr const char* kDetail = "detail";
inline constexpr const char* kLogin = "login";

inline constexpr const char* kAll[] = {kMain, kWidget, kQuickadd, kAlarm, kDetail, kLogin};

}  // namespace quorvel::config::window_labels
