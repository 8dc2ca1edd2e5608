#pragma once
// Zoned iCalendar start times: the text's own VTIMEZONE rules, a fixed table of zone names,
// and the conversion of a zone's wall time into the machine's local time.
#include <date/date.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datetime/local_zone.hpp"

namespace quorvel::ical {

// One STANDARD or DAYLIGHT block of a VTIMEZONE.
struct ZoneRule {
  bool has_offset = false;
  std::int32_t offset_minutes = 0;  // east of UTC
  std::uint32_t month = 0;          // 1-12, 0 when unknown
  std::int32_t ordinal = 0;         // 0 or below: the last such weekday of the month
  std::uint32_t weekday = 0;        // 0 = Sunday
  std::chrono::seconds time_of_day{0};
  bool operator==(const ZoneRule&) const = default;
};

struct FileZone {
  std::optional<ZoneRule> standard;
  std::optional<ZoneRule> daylight;
  bool operator==(const FileZone&) const = default;
};

// TZID (as written, quotes removed, case-sensitive) to its rules.
using FileZones = std::map<std::string, FileZone, std::less<>>;

// Reads every VTIMEZONE among the unfolded logical lines.
FileZones collect_file_zones(const std::vector<std::string_view>& lines);

// A zone's wall time `start` ("%Y-%m-%dT%H:%M") as local time of the machine, or `start`
// unchanged when no offset is known for the zone.
std::string zone_start(std::string_view start, std::string_view tzid, const FileZones& file_zones);
std::string zone_start(std::string_view start, std::string_view tzid, const FileZones& file_zones,
                       const datetime::LocalZone& local);

// A zone's wall time as local time of the machine, or `wall` unchanged when no offset is known for
// the zone.
datetime::LocalTime zone_to_local(datetime::LocalTime wall, std::string_view tzid, const FileZones& file_zones,
                                  const datetime::LocalZone& local);

// A day count wide enough for any ordinal a BYDAY value can hold.
using WideDays = std::chrono::duration<std::int64_t, std::ratio<86400>>;
using LocalDay = date::local_time<WideDays>;

// The ordinal-th weekday (0 = Sunday) of a month; ordinal 0 or below is the last one.
std::optional<LocalDay> nth_weekday(int year, std::uint32_t month, std::int32_t ordinal, std::uint32_t weekday);

// The fixed offset of a lower-cased zone name of the built-in table.
std::optional<std::int32_t> fixed_zone_offset(std::string_view name);

// Length of the leading run of "+", "-" and digits of a BYDAY value.
std::size_t byday_ordinal_len(std::string_view value);

// The weekday of a two-letter day code ("SU" 0 ... "SA" 6, any letter case).
std::optional<std::uint32_t> weekday_code(std::string_view code);

}  // namespace quorvel::ical
