/*
 * Checks how time zone names in calendar text become offsets. Text is unfolded and its VTIMEZONE
 * blocks collected into a map by TZID; a zone is then resolved from that map, from the system's
 * zone database or from the Windows name mapping, and a wall time is carried through UTC to the
 * machine's own wall time. The machine's zone comes from the TZ variable, which is process-wide
 * state, so a ScopedTz has to be in place before a conversion starts.
 */
#include "ical/time_zones.hpp"

#include <gtest/gtest.h>

#include "datetime/date_time.hpp"
#include "ical/parser.hpp"
#include "fixtures.hpp"
#include "tz_guard.hpp"

namespace quorvel::ical {
namespace {

using testing::ScopedTz;

FileZones zones_of(const std::string& text) { return collect_file_zones(unfold_lines(text).lines); }

// A zone's wall time "%Y-%m-%dT%H:%M" as the machine's.
std::string to_machine(std::string_view start, std::string_view tzid, const FileZones& zones) {
  // `start` has to be a readable date and time, because the parsed value is dereferenced directly
  // below.
  const auto wall = datetime::parse_date_time(start);
  // Read on each call, so that the TZ value set by the caller's ScopedTz is the one that counts.
  const auto local = datetime::LocalZone::current();
  // The wall time's own year serves as both year arguments of resolve, so a 2045 case is resolved
  // for 2045 and not for the current year.
  const std::int64_t year = datetime::civil_from_day(datetime::day_of(*wall)).year;
  const Zone zone = Zone::resolve(tzid, zones, year, year);
  // A floating zone has no offset to apply, so the text goes back exactly as it came in.
  if (zone.is_floating()) return std::string(start);
  // The parsed value is in milliseconds and to_utc takes seconds, hence the division. With the
  // machine on UTC, 10:00 in a zone at +02:00 becomes 08:00.
  return datetime::format_minute_time(datetime::to_local_ms(local.to_local(zone.to_utc(*wall / 1000, local))));
}

TEST(FileZones, BlocksNeedBothOffsetsAndLaterZonesReplaceEarlier) {
  const FileZones zones = zones_of(testing::ics_fixture("zones.ics"));
  EXPECT_EQ(zones.at("Romance Standard Time").observances.size(), 2u);
  EXPECT_EQ(zones.at("America/Caracas").observances.size(), 1u);  // quotes removed
  EXPECT_FALSE(zones.contains("Central America Standard Time"));   // no TZOFFSETTO
  EXPECT_FALSE(zones.contains("Last Sunday Time"));                // no TZOFFSETFROM

  // The second "Here" holds a stray TZID inside its DAYLIGHT block, which must not rename the
  // zone, and the last VTIMEZONE has no TZID at all, so it has no key to be stored under.
  const std::string text =
      "BEGIN:VTIMEZONE\nTZID:Here\nBEGIN:STANDARD\nTZOFFSETFROM:+0100\nTZOFFSETTO:+0100\nEND:STANDARD\n"
      "END:VTIMEZONE\nBEGIN:VTIMEZONE\nTZID:Here\nBEGIN:DAYLIGHT\nTZID:Inside a block\nTZOFFSETFROM:-0330\n"
      "TZOFFSETTO:-0330\nEND:DAYLIGHT\nEND:VTIMEZONE\n"
      "BEGIN:VTIMEZONE\nBEGIN:STANDARD\nTZOFFSETFROM:+0500\nTZOFFSETTO:+0500\nEND:STANDARD\nEND:VTIMEZONE\n";
  const FileZones later = zones_of(text);
  // One entry shows that neither the stray TZID nor the nameless zone was stored. The assertion
  // stops the test before at() and [0] below could miss.
  ASSERT_EQ(later.size(), 1u);
  // Still one block: the later zone replaces the earlier one instead of adding to its observances.
  ASSERT_EQ(later.at("Here").observances.size(), 1u);
  // Offsets are held in seconds: -0330 is -(3 * 60 + 30) = -210 minutes, or -12600 seconds.
  EXPECT_EQ(later.at("Here").observances[0].offset_to, -210 * 60);
}

// Each row goes from a wall time in `tzid` to the machine's wall time, so an error in either
// zone's offset shows up.
TEST(Zones, FileZonesDatabaseNamesAndWindowsNames) {
  const FileZones zones = zones_of(testing::ics_fixture("zones.ics"));
  struct Case {
    const char* machine_zone;
    const char* tzid;
    const char* start;
    const char* expected;
  };
  // In the spring gap 02:30 takes the earlier +01:00 and gives 01:30 UTC, later than the 01:00
  // that 03:00 gives at +02:00. Caracas at 14:30 shows the file's -04:30, where the database has
  // -04:00 for 2024. The New York rows in March straddle the weeks when only America has changed
  // its clocks: 10:00 is 14:00 UTC, which is 15:00 in Madrid until 31 March and 16:00 after it.
  const Case cases[] = {
      // Northern rules: the change days are the last Sundays of March and October.
      {"UTC", "Romance Standard Time", "2024-07-01T10:00", "2024-07-01T08:00"},
      {"UTC", "Romance Standard Time", "2024-01-15T10:00", "2024-01-15T09:00"},
      {"UTC", "Romance Standard Time", "2024-03-31T01:59", "2024-03-31T00:59"},
      {"UTC", "Romance Standard Time", "2024-03-31T02:30", "2024-03-31T01:30"},  // skipped: offset before
      {"UTC", "Romance Standard Time", "2024-03-31T03:00", "2024-03-31T01:00"},
      {"UTC", "Romance Standard Time", "2024-10-27T02:30", "2024-10-27T00:30"},  // twice: the first
      {"UTC", "Romance Standard Time", "2024-10-27T03:00", "2024-10-27T02:00"},
      {"UTC", "Romance Standard Time", "2041-07-01T10:00", "2041-07-01T08:00"},
      // Southern rules: daylight from October to April.
      {"UTC", "AUS Eastern Standard Time", "2024-01-15T10:00", "2024-01-14T23:00"},
      {"UTC", "AUS Eastern Standard Time", "2024-06-15T10:00", "2024-06-15T00:00"},
      {"UTC", "AUS Eastern Standard Time", "2024-10-06T01:59", "2024-10-05T15:59"},
      {"UTC", "AUS Eastern Standard Time", "2024-10-06T03:00", "2024-10-05T16:00"},
      {"UTC", "AUS Eastern Standard Time", "2024-04-07T03:00", "2024-04-06T17:00"},
      {"UTC", "America/Caracas", "2024-07-01T10:00", "2024-07-01T14:30"},  // the text's zone wins
      // Unusable text zones and other names: the database, or the Windows names' mapping.
      {"UTC", "Central America Standard Time", "2024-03-10T10:00", "2024-03-10T16:00"},
      {"UTC", "Argentina Standard Time", "2024-03-10T10:00", "2024-03-10T13:00"},
      {"Europe/Madrid", "America/New_York", "2024-03-10T10:00", "2024-03-10T15:00"},
      {"Europe/Madrid", "America/New_York", "2024-03-30T10:00", "2024-03-30T15:00"},
      {"Europe/Madrid", "America/New_York", "2024-04-01T10:00", "2024-04-01T16:00"},
      {"Europe/Madrid", "Pacific Standard Time", "2024-11-01T10:00", "2024-11-01T18:00"},
      {"Europe/Madrid", "Pacific Standard Time", "2024-11-04T10:00", "2024-11-04T19:00"},
      {"Europe/Madrid", "W. Europe Standard Time", "2024-07-01T10:00", "2024-07-01T10:00"},
      {"Europe/Madrid", "/citadel.org/20190914_1/America/New_York", "2024-07-01T10:00", "2024-07-01T16:00"},
      {"Europe/Madrid", "Z", "2024-07-01T10:00", "2024-07-01T12:00"},
      {"Europe/Madrid", "UTC", "2024-03-10T10:00", "2024-03-10T11:00"},
      // Past 2037 the database's rules still hold, on both sides.
      {"Europe/Madrid", "America/New_York", "2045-07-01T10:00", "2045-07-01T16:00"},
      {"Europe/Madrid", "America/New_York", "2045-12-01T10:00", "2045-12-01T16:00"},
      {"America/New_York", "UTC", "2052-07-01T10:00", "2052-07-01T06:00"},
      // Unknown zones keep the wall time as local time.
      {"Europe/Madrid", "Mars/Olympus_Mons", "2024-03-10T10:00", "2024-03-10T10:00"},
      {"Europe/Madrid", "Last Sunday Time", "2024-03-10T10:00", "2024-03-10T10:00"},
  };
  for (const Case& c : cases) {
    // Built anew for each row, before to_machine reads the local zone, and undone at the end of
    // the iteration.
    ScopedTz tz(c.machine_zone);
    EXPECT_EQ(to_machine(c.start, c.tzid, zones), c.expected) << c.machine_zone << " " << c.tzid << " " << c.start;
  }
}

// Servers write a zone's history as several blocks, and transitions by DTSTART or RDATE alone: each
// instant takes the block that governs it.
TEST(Zones, HistoryBlocksAndTransitionsWithoutRules) {
  // The two New York rule sets disagree on the dates tested below, so picking the wrong block
  // moves the result by an hour. The zone "Dated" has no RRULE: its changes are the DTSTART of
  // each block plus the RDATE entries.
  const std::string text =
      "BEGIN:VTIMEZONE\r\nTZID:America/New_York\r\n"
      // The rules before 2007: first Sunday of April to last Sunday of October.
      "BEGIN:DAYLIGHT\r\nDTSTART:19870405T020000\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\n"
      "RRULE:FREQ=YEARLY;BYMONTH=4;BYDAY=1SU;UNTIL=20060402T070000Z\r\nEND:DAYLIGHT\r\n"
      "BEGIN:STANDARD\r\nDTSTART:19671029T020000\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\n"
      "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU;UNTIL=20061029T060000Z\r\nEND:STANDARD\r\n"
      // Since 2007: second Sunday of March to first Sunday of November.
      "BEGIN:DAYLIGHT\r\nDTSTART:20070311T020000\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\n"
      "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\nEND:DAYLIGHT\r\n"
      "BEGIN:STANDARD\r\nDTSTART:20071104T020000\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\n"
      "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\nEND:STANDARD\r\n"
      "END:VTIMEZONE\r\n"
      "BEGIN:VTIMEZONE\r\nTZID:Dated\r\n"
      "BEGIN:STANDARD\r\nDTSTART:20000101T000000\r\nTZOFFSETFROM:+0300\r\nTZOFFSETTO:+0300\r\nEND:STANDARD\r\n"
      "BEGIN:DAYLIGHT\r\nDTSTART:20240401T000000\r\nTZOFFSETFROM:+0300\r\nTZOFFSETTO:+0400\r\n"
      "RDATE:20250401T000000,20260401T000000\r\nEND:DAYLIGHT\r\n"
      "BEGIN:STANDARD\r\nDTSTART:20241001T000000\r\nTZOFFSETFROM:+0400\r\nTZOFFSETTO:+0300\r\n"
      "RDATE:20251001T000000\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
  const FileZones zones = zones_of(text);
  // With the machine on UTC the expected values are the UTC instants themselves, and one guard
  // serves all rows.
  ScopedTz tz("UTC");
  struct Case {
    const char* tzid;
    const char* start;
    const char* expected;
  };
  // On 2005-04-01 the old rule waits for Sunday 3 April, so -05:00 gives 15:00; the later rule
  // would already be in summer time and give 14:00. On 2024-11-02 it is the reverse: the new rule
  // holds summer time until 3 November, while the old one would have ended it in October.
  const Case cases[] = {
      {"America/New_York", "2005-04-01T10:00", "2005-04-01T15:00"},  // old rules: still winter
      {"America/New_York", "2005-10-30T10:00", "2005-10-30T15:00"},
      {"America/New_York", "2005-10-29T10:00", "2005-10-29T14:00"},
      {"America/New_York", "2024-03-11T10:00", "2024-03-11T14:00"},  // new rules: already summer
      {"America/New_York", "2024-11-02T10:00", "2024-11-02T14:00"},
      {"America/New_York", "2024-11-04T10:00", "2024-11-04T15:00"},
      {"Dated", "2023-06-01T12:00", "2023-06-01T09:00"},
      {"Dated", "2024-06-01T12:00", "2024-06-01T08:00"},
      {"Dated", "2025-06-01T12:00", "2025-06-01T08:00"},
      {"Dated", "2025-12-01T12:00", "2025-12-01T09:00"},
      {"Dated", "2026-12-01T12:00", "2026-12-01T08:00"},  // no later return: summer stays
  };
  for (const Case& c : cases) EXPECT_EQ(to_machine(c.start, c.tzid, zones), c.expected) << c.tzid << " " << c.start;
}

// The mapping is keyed by the Windows zone identifier; the display text with its offset and city
// list is a different string and finds nothing.
TEST(Zones, WindowsNamesThroughTheMapping) {
  EXPECT_EQ(windows_zone_to_iana("Romance Standard Time").value_or(""), "Europe/Paris");
  EXPECT_EQ(windows_zone_to_iana("Eastern Standard Time").value_or(""), "America/New_York");
  EXPECT_EQ(windows_zone_to_iana("Tokyo Standard Time").value_or(""), "Asia/Tokyo");
  EXPECT_FALSE(windows_zone_to_iana("(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna"));
  EXPECT_FALSE(windows_zone_to_iana(""));
}

}  // namespace
}  // namespace quorvel::ical
