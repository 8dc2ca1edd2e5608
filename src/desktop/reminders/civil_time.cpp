/*
 * Turns calendar dates and wall-clock texts into integers and back. The parsers share leading_day
 * and clock_at for the pieces and refuse a date that is_valid_civil does not accept, so what they
 * convert is a real date. The formatters go the other way through civil_from_day. Days before 1970
 * are negative, which is why the divisions round down instead of toward zero. The saturating
 * functions clamp to the ends of the 64-bit range instead of overflowing.
 */
#include "desktop/reminders/civil_time.hpp"

#include <cstdio>
#include <limits>

namespace quorvel::reminders {

namespace {

// Rounds down for a positive `b`, where plain division rounds toward zero: -1 by 400 gives -((1 +
// 399) / 400) = -1, not 0.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Reads exactly `width` ASCII digits at `pos`.
bool digits(std::string_view text, std::size_t pos, std::size_t width, unsigned& out) {
  // The length test keeps the loop inside the text. `out` is written only once all digits have
  // passed, so a failed read leaves it as it was.
  if (pos + width > text.size()) return false;
  unsigned value = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  out = value;
  return true;
}

unsigned days_in_month(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  return kDays[month - 1];
}

// "%Y-%m-%d" at the start of the text; returns the day and leaves the rest to the caller.
std::optional<Day> leading_day(std::string_view text) {
  unsigned y = 0, m = 0, d = 0;
  if (!digits(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !digits(text, 5, 2, m) ||
      text[7] != '-' || !digits(text, 8, 2, d))
    return std::nullopt;
  if (!is_valid_civil(y, m, d)) return std::nullopt;
  return day_from_civil(y, m, d);
}

// "%H:%M" at `pos` → minutes of the day.
std::optional<std::int64_t> clock_at(std::string_view text, std::size_t pos) {
  unsigned h = 0, m = 0;
  if (!digits(text, pos, 2, h) || text.size() < pos + 5 || text[pos + 2] != ':' ||
      !digits(text, pos + 3, 2, m))
    return std::nullopt;
  if (h > 23 || m > 59) return std::nullopt;
  return static_cast<std::int64_t>(h) * 60 + m;
}

// snprintf returns the length the whole text needs, even when the buffer is too small, so a format
// used here must come out under 64 characters. A negative result gives an empty string.
std::string print(const char* format, auto... values) {
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, format, values...);
  return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

}  // namespace

// The month tests must come first, because days_in_month uses the month as a table index.
bool is_valid_civil(std::int64_t year, unsigned month, unsigned day) {
  return month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month);
}

// Counts years from 1 March, so a leap day is the last day of its year and needs no special case.
// 1970-01-01 becomes year 1969, era 4, yoe 369, mp 10, doy 306 and doe 135080, and 4 * 146097 +
// 135080 - 719468 = 0.
Day day_from_civil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const std::int64_t era = floor_div(year, 400);
  const std::int64_t yoe = year - era * 400;
  const std::int64_t mp = (month + 9) % 12;
  const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

YearMonthDay civil_from_day(Day z) {
  z += 719468;
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t doe = z - era * 146097;
  // The leap days are taken out before dividing by 365. Otherwise the last day of an era, 146096,
  // would give year 400 instead of (146096 - 100 + 4 - 1) / 365 = 399.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2), month, day};
}

// The remainder of a negative day is negative or zero, hence the added 7: day -1 gives (-1 + 7 +
// 3) % 7 = 2, a Wednesday.
unsigned monday_weekday(Day day) {
  // 1970-01-01 was a Thursday (3 when Monday is 0).
  return static_cast<unsigned>(((day % 7) + 7 + 3) % 7);
}

unsigned sunday_weekday(Day day) { return (monday_weekday(day) + 1) % 7; }

std::optional<Day> parse_day(std::string_view text) {
  if (text.size() != 10) return std::nullopt;
  return leading_day(text);
}

std::optional<LocalMs> parse_minute_time(std::string_view text) {
  if (text.size() != 16 || text[10] != 'T') return std::nullopt;
  const auto day = leading_day(text);
  const auto minutes = clock_at(text, 11);
  if (!day || !minutes) return std::nullopt;
  return local_at(*day, *minutes);
}

std::optional<LocalMs> parse_second_time(std::string_view text) {
  if (text.size() != 19 || text[10] != 'T' || text[16] != ':') return std::nullopt;
  const auto day = leading_day(text);
  const auto minutes = clock_at(text, 11);
  unsigned seconds = 0;
  if (!day || !minutes || !digits(text, 17, 2, seconds) || seconds > 59) return std::nullopt;
  return local_at(*day, *minutes) + static_cast<std::int64_t>(seconds) * 1000;
}

std::optional<std::int64_t> parse_clock_minutes(std::string_view text) {
  if (text.size() != 5) return std::nullopt;
  return clock_at(text, 0);
}

std::optional<LocalMs> parse_date_time(std::string_view text) {
  if (auto t = parse_minute_time(text)) return t;
  return parse_second_time(text);
}

// A form with a time is tried first and its clock part dropped. The fixed lengths 10, 16 and 19
// mean that a text can fit only one form.
std::optional<Day> parse_due_day(std::string_view text) {
  if (auto t = parse_date_time(text)) return day_of(*t);
  return parse_day(text);
}

std::string format_day(Day day) {
  const auto c = civil_from_day(day);
  return print("%04lld-%02u-%02u", static_cast<long long>(c.year), c.month, c.day);
}

std::string format_compact_day(Day day) {
  const auto c = civil_from_day(day);
  return print("%04lld%02u%02u", static_cast<long long>(c.year), c.month, c.day);
}

std::string format_day_month(Day day) {
  const auto c = civil_from_day(day);
  return print("%02u/%02u", c.day, c.month);
}

std::string format_minute_time(LocalMs t) {
  const auto c = civil_from_day(day_of(t));
  // Seconds are cut off, not rounded. One millisecond before 1970 is day -1 with 86399999 ms,
  // which prints as 23:59.
  const auto minutes = ms_of_day(t) / kMsPerMinute;
  return print("%04lld-%02u-%02uT%02lld:%02lld", static_cast<long long>(c.year), c.month, c.day,
               static_cast<long long>(minutes / 60), static_cast<long long>(minutes % 60));
}

std::string format_compact_minute(LocalMs t) {
  const auto c = civil_from_day(day_of(t));
  const auto minutes = ms_of_day(t) / kMsPerMinute;
  return print("%04lld%02u%02u%02lld%02lld", static_cast<long long>(c.year), c.month, c.day,
               static_cast<long long>(minutes / 60), static_cast<long long>(minutes % 60));
}

// A sum can overflow only when both signs agree, so the sign of `b` tells which end was passed.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return r;
}

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_sub_overflow(a, b, &r))
    return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return r;
}

// An overflowing product has no zero factor, so equal signs mean that it ran past the top.
std::int64_t saturating_mul(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r))
    return (a < 0) == (b < 0) ? std::numeric_limits<std::int64_t>::max()
                              : std::numeric_limits<std::int64_t>::min();
  return r;
}

}  // namespace quorvel::reminders
