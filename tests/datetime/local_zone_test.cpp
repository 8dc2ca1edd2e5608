/*
 * Checks conversion between local time and UTC in both directions, for zones chosen case by case
 * through TZ. The small helpers turn texts into times and back, so the tables can be read and
 * compared as text. Each case sets its zone with ScopedTz before converting, and the zone changes
 * from row to row, so a conversion that kept an earlier row's zone would give a wrong time.
 */
#include "datetime/local_zone.hpp"

#include <gtest/gtest.h>

#include "../ical/tz_guard.hpp"

namespace quorvel::datetime {
namespace {

using testing::ScopedTz;

std::string utc_text(std::optional<UtcTime> t) { return t ? format_utc_minute(*t) : ""; }

// value() throws on a text that does not parse, so a mistyped case fails instead of comparing a
// wrong time.
UtcTime utc(std::string_view text) { return parse_utc_minute(text).value(); }

LocalTime local(std::string_view text) { return to_local_time(parse_date_time(text).value()); }

std::string minutes(LocalTime t) { return format_minute_time(to_local_ms(t)); }

// Clock changes in both hemispheres: the skipped hour has no instant, the repeated hour
// gives its earlier instant.
TEST(LocalZone, LocalToUtcAcrossClockChanges) {
  struct Case {
    const char* zone;
    const char* local;
    const char* utc;  // "" when the local time does not exist
  };
  // In Madrid the clock jumps from 02:00 to 03:00 on March 31, so 01:59 and 03:00 are one minute
  // apart in UTC: 00:59 and 01:00. On October 27, 02:30 happens at 00:30Z and again at 01:30Z; the
  // first is expected.
  const Case cases[] = {
      {"Europe/Madrid", "2024-01-15T10:00", "2024-01-15T09:00Z"},
      {"Europe/Madrid", "2024-07-01T10:00", "2024-07-01T08:00Z"},
      {"Europe/Madrid", "2024-03-31T01:59", "2024-03-31T00:59Z"},
      {"Europe/Madrid", "2024-03-31T02:30", ""},
      {"Europe/Madrid", "2024-03-31T03:00", "2024-03-31T01:00Z"},
      {"Europe/Madrid", "2024-10-27T02:30", "2024-10-27T00:30Z"},
      {"Europe/Madrid", "2024-10-27T03:00", "2024-10-27T02:00Z"},
      {"America/New_York", "2024-03-10T02:30", ""},
      {"America/New_York", "2024-11-03T01:30", "2024-11-03T05:30Z"},
      {"America/New_York", "2024-11-03T02:00", "2024-11-03T07:00Z"},
      {"Australia/Sydney", "2024-10-06T02:30", ""},
      {"Australia/Sydney", "2024-04-07T02:30", "2024-04-06T15:30Z"},
      {"Australia/Sydney", "2024-06-15T10:00", "2024-06-15T00:00Z"},
  };
  for (const Case& c : cases) {
    ScopedTz tz(c.zone);
    EXPECT_EQ(utc_text(local_to_utc(local(c.local))), c.utc) << c.zone << " " << c.local;
  }
}

TEST(LocalZone, UtcToLocalFollowsTzOfEachCall) {
  struct Case {
    const char* zone;
    const char* utc;
    const char* local;
  };
  // 00:30Z and 01:30Z both read 02:30 in Madrid on October 27, so converting the later one back
  // would not return it.
  const Case cases[] = {
      {"Europe/Madrid", "2024-03-31T00:59", "2024-03-31T01:59"},
      {"Europe/Madrid", "2024-03-31T01:00", "2024-03-31T03:00"},
      {"Europe/Madrid", "2024-10-27T00:30", "2024-10-27T02:30"},
      {"Europe/Madrid", "2024-10-27T01:30", "2024-10-27T02:30"},
      {"America/Bogota", "2024-03-10T15:00", "2024-03-10T10:00"},
      {"Australia/Sydney", "2024-01-14T23:00", "2024-01-15T10:00"},
      {"UTC", "2024-01-14T23:00", "2024-01-14T23:00"},
      {"", "2024-01-14T23:00", "2024-01-14T23:00"},
      {":Europe/Madrid", "2024-07-01T08:00", "2024-07-01T10:00"},
  };
  for (const Case& c : cases) {
    ScopedTz tz(c.zone);
    EXPECT_EQ(minutes(utc_to_local(utc(c.utc))), c.local) << c.zone << " " << c.utc;
  }
}

// A TZ that names no zone of the database but is a POSIX rule is read as the C library reads it.
TEST(LocalZone, PosixRuleInTz) {
  // POSIX offsets count what must be added to local time to reach UTC: 5 means five hours behind,
  // so 14:30Z is 09:30.
  ScopedTz tz("<-05>5");
  EXPECT_EQ(minutes(utc_to_local(utc("2025-03-10T14:30"))), "2025-03-10T09:30");
  EXPECT_EQ(utc_text(local_to_utc(local("2025-03-10T09:30"))), "2025-03-10T14:30Z");

  // Summer time runs from the last Sunday of March to the last Sunday of October, giving the same
  // gap and repeated hour as Madrid.
  ScopedTz dst("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(utc_text(local_to_utc(local("2024-03-31T02:30"))), "");
  EXPECT_EQ(utc_text(local_to_utc(local("2024-10-27T02:30"))), "2024-10-27T00:30Z");
}

}  // namespace
}  // namespace quorvel::datetime
