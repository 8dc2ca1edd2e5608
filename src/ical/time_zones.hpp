#pragma once
// The zones iCalendar times are written in: a text's own VTIMEZONE blocks, the system's time-zone
// database for IANA names, and Windows zone names through the CLDR mapping ICU carries. A zone turns
// its wall times into instants and back; a TZID that nothing resolves is the machine's wall clock.
#include <date/tz.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datetime/local_zone.hpp"
#include "ical/recurrence.hpp"

namespace quorvel::ical {

// One STANDARD or DAYLIGHT block: from its DTSTART (a wall time of the offset before it) on, each
// onset its RRULE and RDATEs give moves the clock from `offset_from` to `offset_to` (seconds east).
struct Observance {
  WallSeconds start = 0;
  std::int32_t offset_from = 0;
  std::int32_t offset_to = 0;
  std::optional<RecurrenceRule> rule;
  std::vector<IcsTime> rdates;
};

struct FileZone {
  std::vector<Observance> observances;
  std::string text;  // the block's lines, to be read again with a series that uses it
};

// TZID (as written, quotes removed, case-sensitive) to its blocks; a later VTIMEZONE of the same
// TZID replaces an earlier one, and one without usable blocks is left out.
using FileZones = std::map<std::string, FileZone, std::less<>>;

// Reads every VTIMEZONE among the unfolded logical lines.
FileZones collect_file_zones(const std::vector<std::string_view>& lines);

// The onsets of a file zone in a span of years, as instants with the offsets on either side.
struct Transition {
  std::int64_t utc = 0;
  std::int32_t offset_from = 0;
  std::int32_t offset_to = 0;
};
std::vector<Transition> zone_transitions(const FileZone& zone, std::int64_t first_year, std::int64_t last_year);

// A zone's wall times and instants. Built for one series or one text: a file zone's onsets are worked
// out for the years asked for on construction (others take the nearest known offset).
class Zone {
 public:
  // The machine's wall clock: times are kept as written.
  static Zone floating();
  static Zone utc();
  // The zone a TZID names: a VTIMEZONE of `file_zones`, an IANA name, a Windows name; floating
  // when none of them knows it.
  static Zone resolve(std::string_view tzid, const FileZones& file_zones, std::int64_t first_year,
                      std::int64_t last_year);

  // A zone of the system's database, its onsets worked out for `first_year` to `last_year`.
  static Zone of_database(const date::time_zone* zone, std::int64_t first_year, std::int64_t last_year);

  bool is_floating() const { return kind_ == Kind::floating; }
  bool from_file() const { return kind_ == Kind::file; }

  // The instant of a wall time: the earlier one when the time occurs twice, the offset before the
  // gap when it does not occur (a floating time is read in the machine's zone).
  datetime::UtcTime to_utc(WallSeconds wall, const datetime::LocalZone& local) const;
  // The wall time of an instant in this zone (a floating zone answers with the machine's).
  WallSeconds to_wall(datetime::UtcTime instant, const datetime::LocalZone& local) const;

 private:
  enum class Kind { floating, fixed, tzdb, file };
  bool in_table(std::int64_t seconds) const { return seconds >= table_from_ && seconds < table_to_; }
  datetime::UtcTime table_to_utc(WallSeconds wall) const;
  WallSeconds table_to_wall(std::int64_t utc) const;

  Kind kind_ = Kind::floating;
  std::int32_t fixed_offset_ = 0;
  const date::time_zone* tz_ = nullptr;
  std::vector<Transition> transitions_;
  std::int32_t first_offset_ = 0;
  // Where a database zone's table of onsets holds (seconds, a day inside the years it was made for).
  std::int64_t table_from_ = 0, table_to_ = 0;
};

// The IANA name of a Windows zone name ("W. Europe Standard Time"), from the CLDR mapping.
std::optional<std::string> windows_zone_to_iana(std::string_view windows_name);

}  // namespace quorvel::ical
