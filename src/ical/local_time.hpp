#pragma once
// Wall-clock date-time texts and conversions between UTC and the machine's local time.
// The local zone is looked up for every conversion (TZ when set, else the system's zone),
// through the system time-zone database.
#include <date/date.h>
#include <date/tz.h>

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::ical {

using LocalTime = date::local_seconds;
using UtcTime = date::sys_seconds;

// Reads `text` against `pattern`, where Y stands for a year of 1 to 4 digits, m d H M S for
// fields of 1 or 2 digits, and every other character for itself; the whole text must be used.
// Missing date fields are 1970-01-01, missing time fields zero. Absent when the text does not fit or names no real date or time.
std::optional<LocalTime> parse_pattern(std::string_view text, std::string_view pattern);

// "%Y-%m-%dT%H:%M", or else "%Y-%m-%dT%H:%M:%S".
std::optional<LocalTime> parse_local_datetime(std::string_view text);

// "%Y-%m-%dT%H:%M" (seconds dropped).
std::string format_minutes(LocalTime time);

// The machine's local zone as found at one moment: TZ when it is set (a zone name, or a POSIX
// rule read by the C library), else the system's zone. Hold one only for the span of one
// operation; every conversion of its own looks the zone up again.
class LocalZone {
 public:
  static LocalZone current();

  LocalTime to_local(UtcTime instant) const;
  // The earlier instant when the time occurs twice, absent when it does not occur.
  std::optional<UtcTime> to_utc(LocalTime time) const;

 private:
  explicit LocalZone(const date::time_zone* zone) : zone_(zone) {}
  const date::time_zone* zone_;  // null: the C library's reading of TZ
};

// The local wall time of an instant.
LocalTime utc_to_local(UtcTime instant);

// The instant of a local wall time: the earlier one when the time occurs twice, absent when it
// does not occur (the hour skipped when clocks go forward).
std::optional<UtcTime> local_to_utc(LocalTime time);

}  // namespace quorvel::ical
