#pragma once
// The events the back end sends to every window, and their senders' common helper.
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace quorvel::desktop::events {

inline constexpr std::string_view kMeetingsUpdate = "meetings:update";  // array of MeetingDto
inline constexpr std::string_view kAlarmShow = "alarm:show";            // one MeetingDto
inline constexpr std::string_view kDetailShow = "detail:show";          // the item of show_detail
inline constexpr std::string_view kLoginShow = "login:show";            // {"message": text or null}
inline constexpr std::string_view kWidgetWake = "widget:wake";          // null
inline constexpr std::string_view kWidgetEdge = "widget:edge";          // the edge text
inline constexpr std::string_view kMailProgress = "mail:progress";      // one MailProgress
inline constexpr std::string_view kMailUpdated = "mail:updated";        // array of MailAccount

// Sends the event with its JSON payload to every window; a failure to send is ignored.
inline void emit(platform::Platform& platform, std::string_view event, const std::string& payload_json) {
  platform.emit(std::string(event), payload_json);
}

}  // namespace quorvel::desktop::events
