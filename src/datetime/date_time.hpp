#pragma once
// Calendar days and local wall-clock times, and every text form the back end reads and writes:
//   "%Y-%m-%d", "%Y-%m-%dT%H:%M", "%Y-%m-%dT%H:%M:%S", "%H:%M", "%Y%m%d", "%Y%m%d%H%M", "%d/%m",
//   the UTC form "%Y-%m-%dT%H:%MZ" and the iCalendar forms "YYYYMMDD" and "YYYYMMDDTHHMMSS".
// Every reader takes the whole text and exactly the digits its pattern shows (four for the year,
// two for every other field); a field out of range or a day the calendar lacks reads as none.
#include <date/date.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::datetime {

// A day of the proleptic Gregorian calendar, counted from 1970-01-01. Kept as a wide integer so
// that rule arithmetic on outside values never leaves the range.
using Day = std::int64_t;

struct YearMonthDay {
  std::int64_t year = 1970;
  unsigned month = 1;  // 1..12
  unsigned day = 1;    // 1..31
};

Day day_from_civil(std::int64_t year, unsigned month, unsigned day);
YearMonthDay civil_from_day(Day day);
bool is_valid_civil(std::int64_t year, unsigned month, unsigned day);
// Monday-based weekday: 0 = Monday … 6 = Sunday.
unsigned monday_weekday(Day day);
// Sunday-based weekday: 0 = Sunday … 6 = Saturday.
unsigned sunday_weekday(Day day);

constexpr std::int64_t kMsPerMinute = 60'000;
constexpr std::int64_t kMsPerDay = 86'400'000;

// A local wall-clock date and time: milliseconds counted from 1970-01-01 00:00 of the wall clock
// (no time zone involved). Comparisons reach the fraction of a second.
using LocalMs = std::int64_t;

inline Day day_of(LocalMs t) { return t >= 0 ? t / kMsPerDay : -((-t + kMsPerDay - 1) / kMsPerDay); }
inline std::int64_t ms_of_day(LocalMs t) { return t - day_of(t) * kMsPerDay; }
inline LocalMs local_at(Day day, std::int64_t minutes_of_day) {
  return day * kMsPerDay + minutes_of_day * kMsPerMinute;
}

// The same wall-clock values in the date library's types, for zone conversions.
using LocalTime = date::local_seconds;
using UtcTime = date::sys_seconds;
inline LocalTime to_local_time(LocalMs t) {
  return LocalTime{std::chrono::floor<std::chrono::seconds>(std::chrono::milliseconds{t})};
}
inline LocalMs to_local_ms(LocalTime t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// Readers of whole texts.
std::optional<Day> parse_day(std::string_view text);                     // "%Y-%m-%d"
std::optional<LocalMs> parse_minute_time(std::string_view text);         // "%Y-%m-%dT%H:%M"
std::optional<LocalMs> parse_second_time(std::string_view text);         // "%Y-%m-%dT%H:%M:%S"
std::optional<std::int64_t> parse_clock_minutes(std::string_view text);  // "%H:%M" → minutes of the day
std::optional<std::int64_t> parse_clock_seconds(std::string_view text);  // "HHMMSS" → seconds of the day
// "%Y-%m-%dT%H:%M", else "%Y-%m-%dT%H:%M:%S".
std::optional<LocalMs> parse_date_time(std::string_view text);
// "%Y-%m-%dT%H:%M", else "%Y-%m-%dT%H:%M:%S", else "%Y-%m-%d": the day only.
std::optional<Day> parse_due_day(std::string_view text);
// "%Y-%m-%dT%H:%M" with any number of "Z" after it: the UTC wall time of an instant.
std::optional<UtcTime> parse_utc_minute(std::string_view text);
std::optional<Day> parse_basic_day(std::string_view text);           // "YYYYMMDD"
std::optional<LocalMs> parse_basic_date_time(std::string_view text);  // "YYYYMMDDTHHMMSS"

std::string format_day(Day day);               // "%Y-%m-%d"
std::string format_compact_day(Day day);       // "%Y%m%d"
std::string format_day_month(Day day);         // "%d/%m"
std::string format_minute_time(LocalMs t);     // "%Y-%m-%dT%H:%M"
std::string format_compact_minute(LocalMs t);  // "%Y%m%d%H%M"
std::string format_file_stamp(LocalMs t);      // "%Y%m%d-%H%M%S"
std::string format_utc_minute(UtcTime t);      // "%Y-%m-%dT%H:%MZ"

// Writes the three forms of one minute into fixed buffers, for lists built in bulk. Years keep four
// digits: after kLastFourDigitDay (9999-12-31) they wrap.
inline constexpr Day kLastFourDigitDay = 2'932'896;
struct MinuteTexts {
  char day[10];      // %Y-%m-%d
  char start[16];    // %Y-%m-%dT%H:%M
  char compact[12];  // %Y%m%d%H%M
  MinuteTexts(Day d, std::int64_t minutes_of_day);
  std::string_view day_text() const { return {day, sizeof day}; }
  std::string_view start_text() const { return {start, sizeof start}; }
  std::string_view compact_text() const { return {compact, sizeof compact}; }
};

// Saturating arithmetic for values that come from outside.
inline std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return r;
}
inline std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_sub_overflow(a, b, &r))
    return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return r;
}
inline std::int64_t saturating_mul(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r))
    return (a < 0) == (b < 0) ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return r;
}

}  // namespace quorvel::datetime
