#pragma once
// Conversions between UTC and the machine's local wall-clock time. The local zone is looked up
// for every conversion (TZ when set, else the system's zone), through the system time-zone
// database.
#include <date/tz.h>

#include <optional>

#include "datetime/date_time.hpp"

namespace quorvel::datetime {

// The machine's local zone as found at one moment: TZ when it is set (a zone name, or a POSIX
// rule read by the C library), else the system's zone. Hold one only for the span of one
// operation; every conversion of its own looks the zone up again.
class LocalZone {
 public:
  static LocalZone current();

  LocalTime to_local(UtcTime instant) const;
  // The earlier instant when the time occurs twice, absent when it does not occur.
  std::optional<UtcTime> to_utc(LocalTime time) const;
  // The database zone it reads, or null when the C library reads TZ.
  const date::time_zone* database_zone() const { return zone_; }

 private:
  explicit LocalZone(const date::time_zone* zone) : zone_(zone) {}
  const date::time_zone* zone_;  // null: the C library's reading of TZ
};

// A database zone's offset at an instant. The compiled database ends its clock changes in 2037, so a
// later instant takes those of the year 28 years (or a multiple) earlier, which has the same calendar.
std::chrono::seconds zone_offset_at(const date::time_zone& zone, UtcTime instant);
// How far zone_offset_at moves the instants of `year` back (zero up to 2037).
std::chrono::seconds listed_year_shift(std::int64_t year);
// The same for a wall time of the zone.
date::local_info zone_info_at(const date::time_zone& zone, LocalTime time);

// The local wall time of an instant.
LocalTime utc_to_local(UtcTime instant);

// The instant of a local wall time: the earlier one when the time occurs twice, absent when it
// does not occur (the hour skipped when clocks go forward).
std::optional<UtcTime> local_to_utc(LocalTime time);

}  // namespace quorvel::datetime
