#pragma once
// Calendar days and local wall-clock times as plain integers, with the exact text forms the reminders
// read and write ("%Y-%m-%d", "%Y-%m-%dT%H:%M", "%Y-%m-%dT%H:%M:%S", "%H:%M", "%Y%m%d%H%M", "%d/%m").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::reminders {

// A day of the proleptic Gregorian calendar, counted from 1970-01-01.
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

// Whole-text parsers; each answers none when the text does not match its pattern exactly.
std::optional<Day> parse_day(std::string_view text);                   // "%Y-%m-%d"
std::optional<LocalMs> parse_minute_time(std::string_view text);       // "%Y-%m-%dT%H:%M"
std::optional<LocalMs> parse_second_time(std::string_view text);       // "%Y-%m-%dT%H:%M:%S"
std::optional<std::int64_t> parse_clock_minutes(std::string_view text);  // "%H:%M" → minutes of the day
// "%Y-%m-%dT%H:%M", else "%Y-%m-%dT%H:%M:%S".
std::optional<LocalMs> parse_date_time(std::string_view text);
// "%Y-%m-%dT%H:%M", else "%Y-%m-%dT%H:%M:%S", else "%Y-%m-%d": the day only.
std::optional<Day> parse_due_day(std::string_view text);

std::string format_day(Day day);                 // "%Y-%m-%d"
std::string format_compact_day(Day day);         // "%Y%m%d"
std::string format_day_month(Day day);           // "%d/%m"
std::string format_minute_time(LocalMs t);       // "%Y-%m-%dT%H:%M"
std::string format_compact_minute(LocalMs t);    // "%Y%m%d%H%M"

// Saturating arithmetic for values that come from outside.
std::int64_t saturating_add(std::int64_t a, std::int64_t b);
std::int64_t saturating_sub(std::int64_t a, std::int64_t b);
std::int64_t saturating_mul(std::int64_t a, std::int64_t b);

}  // namespace quorvel::reminders
