#pragma once
// Which links may be handed to the system's default application. The web views and the back end's
// `open_url` follow this one rule, so a link the page shows is opened by both or by neither.
#include <string_view>

namespace quorvel::config {

// True for http and https addresses with a host, and for non-empty mailto and tel targets (the
// scheme in any letter case), except a mailto that asks for an attachment ("attach" or "attachment"
// fields). Anything else (javascript:, data:, file:, a path, a leading "-") is never handed on.
bool is_external_link(std::string_view uri);

}  // namespace quorvel::config
