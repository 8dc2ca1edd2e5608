#include "ical/meeting_link.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "text/text.hpp"

namespace quorvel::ical {

namespace {

// Fragments of the lower-cased address that mark a meeting-join address.
constexpr std::array<std::string_view, 9> meeting_host_patterns{
    "teams.microsoft.com/l/meetup-join",
    "teams.microsoft.com/meet",
    "teams.live.com",
    "/meetup-join/",
    "zoom.us/j/",
    "zoom.us/my/",
    "meet.google.com",
    "webex.com",
    "whereby.com",
};

// Fragments that mark help pages, notices and redirects rather than a meeting.
constexpr std::array<std::string_view, 8> excluded_link_patterns{
    "aka.ms",
    "privacy",
    "support.microsoft",
    "learn.microsoft",
    "microsoft.com/en",
    "go.microsoft",
    "office.com",
    "/legal",
};

bool ends_address(std::string_view text, std::size_t pos) {
  switch (text[pos]) {
    case '"':
    case ')':
    case '<':
    case '>':
    case '\\':
    case ']':
      return true;
    default:
      return text::space_length_at(text, pos) > 0;
  }
}

// The address as a URL parser sees its host: without the user information before an "@" of the
// authority, so that "https://meet.google.com@evil.example/" is an address of evil.example.
std::string without_userinfo(std::string_view address) {
  const std::size_t start = address.find("://");
  if (start == std::string_view::npos) return std::string(address);
  const std::size_t host = start + 3;
  const std::size_t end = std::min(address.find_first_of("/?#", host), address.size());
  const std::size_t at = address.substr(host, end - host).rfind('@');
  if (at == std::string_view::npos) return std::string(address);
  return std::string(address.substr(0, host)) + std::string(address.substr(host + at + 1));
}

template <std::size_t N>
bool contains_any(std::string_view lowered, const std::array<std::string_view, N>& patterns) {
  for (const std::string_view p : patterns) {
    if (lowered.find(p) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> find_meeting_link(std::string_view text) {
  // ASCII lower-casing keeps every byte in place, so positions found in the copy hold in the text.
  const std::string lowered = text::ascii_lower(text);
  const std::string_view low = lowered;

  // Secure addresses are taken in order first; once none is left, plain ones from where the
  // last secure address ended. Each search starts where the previous address ended, so the
  // text is scanned once.
  struct Span {
    std::size_t begin, end;
  };
  std::vector<Span> addresses;
  std::size_t rest = 0;
  bool secure_left = true;
  while (rest < text.size()) {
    std::size_t begin = std::string_view::npos;
    if (secure_left) {
      begin = low.find("https://", rest);
      if (begin == std::string_view::npos) secure_left = false;
    }
    if (!secure_left) begin = low.find("http://", rest);
    if (begin == std::string_view::npos) break;
    std::size_t end = begin;
    while (end < text.size() && !ends_address(text, end)) ++end;
    addresses.push_back({begin, end});
    rest = end;
  }

  std::vector<std::string> parsed;
  for (const Span& a : addresses) parsed.push_back(without_userinfo(low.substr(a.begin, a.end - a.begin)));
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (contains_any(parsed[i], meeting_host_patterns)) {
      return std::string(text.substr(addresses[i].begin, addresses[i].end - addresses[i].begin));
    }
  }
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (!contains_any(parsed[i], excluded_link_patterns)) {
      return std::string(text.substr(addresses[i].begin, addresses[i].end - addresses[i].begin));
    }
  }
  return std::nullopt;
}

}  // namespace quorvel::ical
