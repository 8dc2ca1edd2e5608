#include "ical/time_zones.hpp"

#include <gtest/gtest.h>

#include "ical/parser.hpp"
#include "fixtures.hpp"
#include "tz_guard.hpp"

namespace quorvel::ical {
namespace {

using testing::ScopedTz;

FileZones zones_of(const std::string& text) { return collect_file_zones(unfold_lines(text).lines); }

TEST(FileZones, ReadsStandardAndDaylightBlocks) {
  const FileZones zones = zones_of(testing::ics_fixture("zones.ics"));
  const FileZone& romance = zones.at("Romance Standard Time");
  EXPECT_EQ(romance.standard, (ZoneRule{true, 60, 10, -1, 0, std::chrono::hours{3}}));
  EXPECT_EQ(romance.daylight, (ZoneRule{true, 120, 3, -1, 0, std::chrono::hours{2}}));

  const FileZone& aus = zones.at("AUS Eastern Standard Time");
  EXPECT_EQ(aus.standard, (ZoneRule{true, 600, 4, 1, 0, std::chrono::hours{3}}));

  EXPECT_EQ(zones.at("America/Caracas").standard->offset_minutes, -270);  // quotes removed
  EXPECT_FALSE(zones.at("America/Caracas").daylight);
  EXPECT_FALSE(zones.at("Central America Standard Time").standard->has_offset);
}

TEST(FileZones, LaterZoneReplacesEarlierAndEmptyTzidIsDropped) {
  const std::string text =
      "BEGIN:VTIMEZONE\nTZID:Here\nBEGIN:STANDARD\nTZOFFSETTO:+0100\nEND:STANDARD\nEND:VTIMEZONE\n"
      "BEGIN:VTIMEZONE\nTZID:Here\nBEGIN:DAYLIGHT\nTZID:Inside a block\nTZOFFSETTO:-0330\nEND:STANDARD\n"
      "END:VTIMEZONE\n"
      "BEGIN:VTIMEZONE\nBEGIN:STANDARD\nTZOFFSETTO:+0500\nEND:STANDARD\nEND:VTIMEZONE\n"
      "TZID:Outside\n";
  const FileZones zones = zones_of(text);
  ASSERT_EQ(zones.size(), 1u);
  const FileZone& here = zones.at("Here");
  EXPECT_FALSE(here.standard);  // replaced whole by the second zone
  // The block opened as DAYLIGHT stays daylight whatever word its END line has.
  EXPECT_EQ(here.daylight, (ZoneRule{true, -210, 0, 0, 0, std::chrono::seconds{0}}));
}

TEST(ZoneStart, OffsetFromFileZoneOrFixedTable) {
  const FileZones zones = zones_of(testing::ics_fixture("zones.ics"));
  struct Case {
    const char* machine_zone;
    const char* tzid;
    const char* start;
    const char* expected;
  };
  const Case cases[] = {
      // Northern rules: the change days are the last Sundays of March and October.
      {"UTC", "Romance Standard Time", "2024-07-01T10:00", "2024-07-01T08:00"},
      {"UTC", "Romance Standard Time", "2024-01-15T10:00", "2024-01-15T09:00"},
      {"UTC", "Romance Standard Time", "2024-03-31T01:59", "2024-03-31T00:59"},
      {"UTC", "Romance Standard Time", "2024-03-31T02:00", "2024-03-31T00:00"},
      {"UTC", "Romance Standard Time", "2024-10-27T02:59", "2024-10-27T00:59"},
      {"UTC", "Romance Standard Time", "2024-10-27T03:00", "2024-10-27T02:00"},
      // Southern rules: daylight from October to April.
      {"UTC", "AUS Eastern Standard Time", "2024-01-15T10:00", "2024-01-14T23:00"},
      {"UTC", "AUS Eastern Standard Time", "2024-12-20T10:00", "2024-12-19T23:00"},
      {"UTC", "AUS Eastern Standard Time", "2024-06-15T10:00", "2024-06-15T00:00"},
      {"UTC", "AUS Eastern Standard Time", "2024-10-06T01:59", "2024-10-05T15:59"},
      {"UTC", "AUS Eastern Standard Time", "2024-10-06T02:00", "2024-10-05T15:00"},
      {"UTC", "AUS Eastern Standard Time", "2024-04-07T02:59", "2024-04-06T15:59"},
      {"UTC", "AUS Eastern Standard Time", "2024-04-07T03:00", "2024-04-06T17:00"},
      // A standard block alone holds all year, and the text's zone wins over the table.
      {"UTC", "America/Caracas", "2024-07-01T10:00", "2024-07-01T14:30"},
      // Unusable text zones fall back to the table.
      {"UTC", "Central America Standard Time", "2024-03-10T10:00", "2024-03-10T16:00"},
      {"UTC", "Argentina Standard Time", "2024-03-10T10:00", "2024-03-10T13:00"},
      // BYMONTH without BYDAY: the last Sunday of the month.
      {"UTC", "Last Sunday Time", "2024-03-30T12:00", "2024-03-30T11:00"},
      {"UTC", "Last Sunday Time", "2024-03-31T02:00", "2024-03-31T00:00"},
      // The table, converted to the machine's zone (Madrid is UTC+1 in March).
      {"Europe/Madrid", "America/Bogota", "2024-03-10T10:00", "2024-03-10T16:00"},
      {"Europe/Madrid", "utc", "2024-03-10T10:00", "2024-03-10T11:00"},
      {"Europe/Madrid", "Z", "2024-07-01T10:00", "2024-07-01T12:00"},
      {"Europe/Madrid", "CENTRAL STANDARD TIME (MEXICO)", "2024-03-10T10:00", "2024-03-10T17:00"},
      // Unknown zones keep the wall time as local time.
      {"Europe/Madrid", "Europe/Madrid", "2024-03-10T10:00", "2024-03-10T10:00"},
      {"Europe/Madrid", " utc", "2024-03-10T10:00", "2024-03-10T10:00"},
      {"Europe/Madrid", "romance standard time", "2024-03-10T10:00", "2024-03-10T10:00"},
  };
  for (const Case& c : cases) {
    ScopedTz tz(c.machine_zone);
    EXPECT_EQ(zone_start(c.start, c.tzid, zones), c.expected) << c.tzid << " " << c.start;
  }
}

TEST(ZoneStart, NthWeekday) {
  struct Case {
    int year;
    std::uint32_t month;
    std::int32_t ordinal;
    std::uint32_t weekday;
    const char* day;  // "" when absent
  };
  const Case cases[] = {
      {2024, 3, -1, 0, "2024-03-31"},  {2024, 10, 0, 0, "2024-10-27"}, {2024, 12, -1, 2, "2024-12-31"},
      {2024, 12, -1, 0, "2024-12-29"}, {2024, 3, 1, 0, "2024-03-03"},  {2024, 3, 2, 0, "2024-03-10"},
      {2024, 9, 5, 0, "2024-09-29"},   {2024, 2, 5, 0, "2024-02-25"},  {2024, 2, 1, 4, "2024-02-01"},
      {2024, 0, 1, 0, ""},             {2024, 13, 1, 0, ""},           {2024, 13, -1, 0, ""},
  };
  for (const Case& c : cases) {
    const auto day = nth_weekday(c.year, c.month, c.ordinal, c.weekday);
    const std::string text = day ? date::format("%F", date::local_days{date::days{static_cast<int>(
                                                          day->time_since_epoch().count())}})
                                 : "";
    EXPECT_EQ(text, c.day) << c.year << "-" << c.month << " " << c.ordinal << " " << c.weekday;
  }
}

TEST(ZoneStart, ByDayOrdinalRun) {
  EXPECT_EQ(byday_ordinal_len("-1SU"), 2u);
  EXPECT_EQ(byday_ordinal_len("+12MO"), 3u);
  EXPECT_EQ(byday_ordinal_len("SU"), 0u);
}

}  // namespace
}  // namespace quorvel::ical
