#pragma once
// Picks the address that joins a meeting out of free text (URL, location, description).
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::ical {

// The chosen address as written in `text`, or absent when the text holds none worth taking.
std::optional<std::string> find_meeting_link(std::string_view text);

}  // namespace quorvel::ical
