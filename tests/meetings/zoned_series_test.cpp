// Series in their own zone, through the parser and the meeting list: every occurrence at its true
// instant, shown at the machine's local time of its own day.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/meetings/meeting_list.hpp"
#include "ical/parser.hpp"
#include "../ical/tz_guard.hpp"

namespace quorvel::meetings {
namespace {

using namespace datetime;

std::vector<std::string> starts_of(const std::string& ics, const char* today) {
  std::vector<MailEvent> events = ical::parse_ics(ics, "acc");
  MailAccount account;
  account.id = "acc";
  account.email = "yo@example.org";
  const MeetingOccurrences list = compute_meetings(events, {}, {account}, *parse_day(today));
  std::vector<std::string> out;
  for (const MeetingDto& m : list.to_list()) out.push_back(m.start);
  return out;
}

std::string event(const std::string& lines) {
  return "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:s\r\nSUMMARY:Serie\r\n" + lines + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

TEST(ZonedSeries, EachOccurrenceKeepsItsInstantAcrossEitherClockChange) {
  testing::ScopedTz tz("Europe/Madrid");
  // New York moves its clocks on 10 March and 3 November, Madrid on 31 March and 27 October: 09:00
  // there is 15:00 here, 14:00 between the changes.
  EXPECT_EQ(starts_of(event("DTSTART;TZID=America/New_York:20240304T090000\r\nRRULE:FREQ=WEEKLY;COUNT=5\r\n"),
                      "2024-03-01"),
            (std::vector<std::string>{"2024-03-04T15:00", "2024-03-11T14:00", "2024-03-18T14:00", "2024-03-25T14:00",
                                      "2024-04-01T15:00"}));
  EXPECT_EQ(starts_of(event("DTSTART;TZID=\"Pacific Standard Time\":20241021T090000\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\n"),
                      "2024-10-01"),
            (std::vector<std::string>{"2024-10-21T18:00", "2024-10-28T17:00", "2024-11-04T18:00"}));
  // A UTC series moves with Madrid's own change.
  EXPECT_EQ(starts_of(event("DTSTART:20241025T080000Z\r\nRRULE:FREQ=DAILY;COUNT=3\r\n"), "2024-10-01"),
            (std::vector<std::string>{"2024-10-25T10:00", "2024-10-26T10:00", "2024-10-27T09:00"}));
}

TEST(ZonedSeries, RulesExdatesAndOverridesInTheSeriesZone) {
  testing::ScopedTz tz("Europe/Madrid");
  // Outlook's quoted zone with colons, its VTIMEZONE, "every weekday", an excluded day and a moved one.
  const std::string ics =
      "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VTIMEZONE\r\n"
      "TZID:(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna\r\n"
      "BEGIN:STANDARD\r\nDTSTART:16010101T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
      "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:16010101T020000\r\n"
      "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\nEND:DAYLIGHT\r\n"
      "END:VTIMEZONE\r\nBEGIN:VEVENT\r\nUID:w\r\nSUMMARY:Diaria\r\n"
      "DTSTART;TZID=\"(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna\":20240325T093000\r\n"
      "RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR;UNTIL=20240403T073000Z\r\n"
      "EXDATE;TZID=\"(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna\":20240327T093000\r\n"
      "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:w\r\nSUMMARY:Diaria\r\n"
      "RECURRENCE-ID;TZID=\"(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna\":20240328T093000\r\n"
      "DTSTART;TZID=\"(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna\":20240328T120000\r\n"
      "END:VEVENT\r\nEND:VCALENDAR\r\n";
  // UNTIL is 09:30 on 3 April in Amsterdam: that day's occurrence is the last.
  EXPECT_EQ(starts_of(ics, "2024-03-20"),
            (std::vector<std::string>{"2024-03-25T09:30", "2024-03-26T09:30", "2024-03-29T09:30", "2024-04-01T09:30",
                                      "2024-04-02T09:30", "2024-04-03T09:30", "2024-03-28T12:00"}));
  // The last Friday of each month and an RDATE: one a month, not one in all.
  EXPECT_EQ(starts_of(event("DTSTART;TZID=Europe/Madrid:20240126T100000\r\nRRULE:FREQ=MONTHLY;BYDAY=-1FR;COUNT=3\r\n"
                            "RDATE;TZID=Europe/Madrid:20240210T100000\r\n"),
                      "2024-01-01"),
            (std::vector<std::string>{"2024-01-26T10:00", "2024-02-10T10:00", "2024-02-23T10:00", "2024-03-29T10:00"}));
}

TEST(ZonedSeries, PastTwentyThirtySevenTheZonesKeepTheirRules) {
  testing::ScopedTz tz("Europe/Madrid");
  EXPECT_EQ(starts_of(event("DTSTART;TZID=America/New_York:20400101T090000\r\nRRULE:FREQ=MONTHLY;BYMONTHDAY=1;COUNT=7\r\n"),
                      "2040-01-01"),
            (std::vector<std::string>{"2040-01-01T15:00", "2040-02-01T15:00", "2040-03-01T15:00", "2040-04-01T15:00",
                                      "2040-05-01T15:00", "2040-06-01T15:00", "2040-07-01T15:00"}));
  EXPECT_EQ(starts_of(event("DTSTART;TZID=America/New_York:20400315T090000\r\n"), "2040-01-01"),
            (std::vector<std::string>{"2040-03-15T14:00"}));
}

}  // namespace
}  // namespace quorvel::meetings
