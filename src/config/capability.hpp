#pragma once
// The one capability: which host operations the pages of the six windows may ask for. The host
// checks every host operation a page requests against it, by the requesting window's label and
// page address. The application's own commands are outside it: every page may call all of them.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/origin.hpp"

namespace quorvel::config {

struct Capability {
  std::vector<std::string> windows;      // labels, matched exactly
  bool local = true;                     // the application's own pages
  std::vector<std::string> remote_urls;  // remote origins granted anything: none
  std::vector<std::string> permissions;  // the grants, such as "core:event:default"
};

// A host operation a page may request over the bridge and the grant it needs. Their names are
// reserved: none of them is one of the application's own commands.
struct HostOperation {
  std::string_view name;
  std::string_view grant;
};

inline constexpr std::string_view kEmitOperation = "plugin:emit";
inline constexpr std::string_view kSetSizeOperation = "plugin:set_size";
inline constexpr std::string_view kStartDraggingOperation = "plugin:start_dragging";
inline constexpr std::string_view kNotificationPermissionOperation = "plugin:notification_permission";
inline constexpr std::string_view kNotifyOperation = "plugin:notify";

inline constexpr HostOperation kHostOperations[] = {
    {kEmitOperation, "core:event:default"},
    {kSetSizeOperation, "core:window:allow-set-size"},
    {kStartDraggingOperation, "core:window:allow-start-dragging"},
    {kNotificationPermissionOperation, "notification:default"},
    {kNotifyOperation, "notification:default"},
};

// The grant a host operation needs, or empty for a name that is not a host operation.
std::string_view required_grant(std::string_view operation);

// Whether the page at `page_uri` in the window `label` may perform the host operation `operation`.
// A name that is not a host operation is never granted (own commands are not checked here).
bool allows(const Capability& capability, std::string_view label, std::string_view page_uri,
            std::string_view operation);

}  // namespace quorvel::config
