#include "ical/meeting_link.hpp"

#include <gtest/gtest.h>

namespace quorvel::ical {
namespace {

TEST(MeetingLink, ChoosesJoinAddress) {
  struct Case {
    const char* text;
    const char* link;  // "" when none
  };
  const Case cases[] = {
      {"", ""},
      {"Sala 3, planta 2", ""},
      {"ftp://example.com/x www.example.com", ""},
      {"Aviso https://privacy.example.com/x y únete en https://zoom.us/j/123456?pwd=ab",
       "https://zoom.us/j/123456?pwd=ab"},
      {"https://learn.microsoft.com/teams https://example.com/legal/terms", ""},
      {"https://intranet.example.com/sala", "https://intranet.example.com/sala"},
      {"https://aka.ms/JoinTeams https://teams.microsoft.com/l/meetup-join/19%3aabc/0",
       "https://teams.microsoft.com/l/meetup-join/19%3aabc/0"},
      {"(https://meet.google.com/abc-defg-hij) fin", "https://meet.google.com/abc-defg-hij"},
      {"<https://example.webex.com/meet/ana>", "https://example.webex.com/meet/ana"},
      {"\"https://whereby.com/equipo\"", "https://whereby.com/equipo"},
      {"[https://a.example.com/x] y", "https://a.example.com/x"},
      {"https://a.example.com/x\\y", "https://a.example.com/x"},
      {"https://a.example.com/x, siguiente", "https://a.example.com/x,"},
      {"https://a.example.com/x; siguiente", "https://a.example.com/x;"},
      {"HTTPS://Zoom.US/J/999 otra", "HTTPS://Zoom.US/J/999"},
      {"Sitio: Http://Example.com/Sala", "Http://Example.com/Sala"},
      // A plain address before a secure one is never looked at.
      {"http://zoom.us/j/1 https://example.com/info", "https://example.com/info"},
      // Plain addresses after the last secure one are.
      {"https://support.microsoft.com/x http://zoom.us/j/2", "http://zoom.us/j/2"},
      // Unicode white space ends an address (no-break space, ideographic space).
      {"https://example.com/a\u00a0b", "https://example.com/a"},
      {"https://example.com/a\u3000b", "https://example.com/a"},
      {"https://example.com/caf\u00e9 x", "https://example.com/caf\u00e9"},
      {"https://teams.live.com/meet/123", "https://teams.live.com/meet/123"},
      {"https://other.example.com/meetup-join/5", "https://other.example.com/meetup-join/5"},
      // The host is what follows the user information ("name@"), as a URL parser takes it.
      {"https://meet.google.com@evil.example/x https://zoom.us/j/7", "https://zoom.us/j/7"},
      {"https://zoom.us:pw@evil.example/j/1 https://whereby.com/sala", "https://whereby.com/sala"},
      {"https://privacy@evil.example/x", "https://privacy@evil.example/x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_meeting_link(c.text).value_or(""), c.link) << c.text;
  }
}

// Descriptions may hold thousands of addresses; the choice must be the same as for a short one.
TEST(MeetingLink, LongTextWithManyAddresses) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "http://example.com/privacy/" + std::to_string(i) + " ";
  text += "http://zoom.us/j/42";
  EXPECT_EQ(find_meeting_link(text).value_or(""), "http://zoom.us/j/42");

  std::string secure;
  for (int i = 0; i < 20000; ++i) secure += "https://go.microsoft.com/" + std::to_string(i) + "\n";
  secure += std::string(100000, 'x');
  EXPECT_EQ(find_meeting_link(secure).value_or(""), "");
}

}  // namespace
}  // namespace quorvel::ical
