#pragma once
// A repeating event in its own zone: the lines of an event that say when it happens (DTSTART, RRULE,
// RDATE, EXDATE, and the VTIMEZONE they name), kept as text with the event and expanded when its
// occurrences are wanted, each converted to the machine's local time on its own day.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datetime/local_zone.hpp"
#include "ical/recurrence.hpp"
#include "ical/time_zones.hpp"

namespace quorvel::ical {

struct Series {
  Zone zone;
  IcsTime start;
  std::optional<RecurrenceRule> rule;
  std::vector<datetime::UtcTime> rdates;
  std::vector<datetime::UtcTime> exdates;
  std::vector<WallSeconds> exdate_days;  // EXDATE;VALUE=DATE: the zone's days left out, as their first second
};

// The zones that names give (not a text's own VTIMEZONE), each worked out once for the years of one
// expansion of many series.
class NamedZones {
 public:
  NamedZones(std::int64_t first_year, std::int64_t last_year) : first_year_(first_year), last_year_(last_year) {}
  const Zone& zone(std::string_view tzid);
  std::int64_t first_year() const { return first_year_; }
  std::int64_t last_year() const { return last_year_; }

 private:
  std::int64_t first_year_, last_year_;
  std::map<std::string, Zone, std::less<>> zones_;
};

// The series a text of such lines writes, with its zone worked out for the years of `named`; none
// without a readable DTSTART.
std::optional<Series> read_series(std::string_view text, NamedZones& named, const datetime::LocalZone& local);

// The machine's zone as a table of onsets for the years from `first_year` to `last_year`, when the
// database knows it (else floating: `local` converts).
Zone machine_zone(const datetime::LocalZone& local, std::int64_t first_year, std::int64_t last_year);

// The occurrences' starts as the machine's wall-clock times from `from` to `to` (both included), in
// increasing order, at most `max` of them. `machine` is machine_zone(local, ...) for the stretch.
std::vector<datetime::LocalTime> series_starts(const Series& series, datetime::LocalTime from, datetime::LocalTime to,
                                               std::size_t max, const datetime::LocalZone& local, const Zone& machine);

}  // namespace quorvel::ical
