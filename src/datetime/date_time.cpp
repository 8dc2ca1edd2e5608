/*
 * Converts calendar days and wall-clock times to fixed text forms and back, working on integer
 * counts from 1970-01-01. The readers rest on day_at and clock_at, which return none for a bad
 * digit, separator or range, and the longer forms are built from the shorter ones. The writers
 * split a count with civil_from_day, directly or through MinuteTexts, whose fixed buffers take
 * four-digit years only. No state is kept between calls.
 */
#include "datetime/date_time.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace quorvel::datetime {

namespace {

// Rounds towards negative infinity where plain division rounds towards zero, so years and days
// before the epoch fall in the right era: floor_div(-1, 400) is -1, not 0. The divisor must be
// positive.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Reads exactly `width` ASCII digits at `pos`.
bool digits(std::string_view text, std::size_t pos, std::size_t width, unsigned& out) {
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

// Two ASCII digits at p, or a value above 99 when either is not a digit.
unsigned two_digits(const char* p) {
  // A character below '0' wraps to a huge unsigned value, so the one test against 9 rejects it
  // too. The result 100 exceeds every limit the callers check.
  const unsigned a = static_cast<unsigned char>(p[0]) - unsigned{'0'}, b = static_cast<unsigned char>(p[1]) - unsigned{'0'};
  return a > 9 || b > 9 ? 100 : a * 10 + b;
}

// The month must already be known to be 1 to 12, because it indexes the table.
unsigned days_in_month(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  return kDays[month - 1];
}

// A date of four-digit year, two-digit month and two-digit day at `pos`, with `separator` between
// the fields ('\0': none).
std::optional<Day> day_at(std::string_view text, std::size_t pos, char separator) {
  const std::size_t gap = separator == '\0' ? 0 : 1;
  // The fields are read through a raw pointer, so the length has to be settled first.
  if (pos + 8 + 2 * gap > text.size()) return std::nullopt;
  const char* p = text.data() + pos;
  const unsigned century = two_digits(p), year_of_century = two_digits(p + 2);
  const unsigned m = two_digits(p + 4 + gap), d = two_digits(p + 6 + 2 * gap);
  if (century > 99 || year_of_century > 99 || m > 12 || d > 31) return std::nullopt;
  if (gap == 1 && (p[4] != separator || p[7] != separator)) return std::nullopt;
  const unsigned y = century * 100 + year_of_century;
  // The zero test on the month must come before days_in_month, which would otherwise index before
  // its table.
  if (m == 0 || d == 0 || d > days_in_month(y, m)) return std::nullopt;
  // day_from_civil for a year from 0 to 9999: counted from 400 years earlier, where every number
  // stays positive, and moved back by those 146097 days.
  const unsigned shifted = y + 400 - (m <= 2 ? 1 : 0);
  // Counts from 1 March, so that a leap day falls at the end of the shifted year. For 1970-01-01
  // this gives 306 with shifted = 2369, so days is 865565, and taking off 146097 and 719468 leaves
  // 0.
  const unsigned day_of_year = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned days = shifted * 365 + shifted / 4 - shifted / 100 + shifted / 400 + day_of_year;
  return static_cast<Day>(days) - 146097 - 719468;
}

// Two-digit hours and minutes at `pos`, with `separator` between them ('\0': none) → minutes of the day.
std::optional<std::int64_t> clock_at(std::string_view text, std::size_t pos, char separator) {
  const std::size_t gap = separator == '\0' ? 0 : 1;
  if (pos + 4 + gap > text.size()) return std::nullopt;
  const unsigned h = two_digits(text.data() + pos), m = two_digits(text.data() + pos + 2 + gap);
  if (gap == 1 && text[pos + 2] != separator) return std::nullopt;
  if (h > 23 || m > 59) return std::nullopt;
  return static_cast<std::int64_t>(h) * 60 + m;
}

std::string print(const char* format, auto... values) {
  // snprintf returns the length of the untruncated text, so a format's output must fit the buffer
  // with its terminator. An error gives an empty string.
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, format, values...);
  return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// Fills from the right with leading zeros and no terminator; digits beyond the width are dropped.
// The value must not be negative.
void put_digits(char* out, std::int64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

}  // namespace

bool is_valid_civil(std::int64_t year, unsigned month, unsigned day) {
  return month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month);
}

// The date library's own day arithmetic (days_from_civil), on a wider year.
Day day_from_civil(std::int64_t year, unsigned month, unsigned day) {
  // January and February count as months 10 and 11 of the year before, which puts the leap day
  // last. 2000-03-01 starts era 5 with doe 0, giving 5 * 146097 - 719468 = 11017. The arguments
  // are not checked here.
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
  // The corrections take out the leap days before dividing by 365. On the last day of an era, doe
  // 146096, they give 146096 - 100 + 4 - 1 = 145999 and so year 399; without the last term it
  // would be 400, one too many.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2), month, day};
}

// The remainder is negative for days before 1970, so 7 is added before the final modulo: day -1
// gives 9 % 7 = 2, a Wednesday.
unsigned monday_weekday(Day day) {
  // 1970-01-01 was a Thursday (3 when Monday is 0).
  return static_cast<unsigned>(((day % 7) + 7 + 3) % 7);
}

unsigned sunday_weekday(Day day) { return (monday_weekday(day) + 1) % 7; }

std::optional<Day> parse_day(std::string_view text) {
  if (text.size() != 10) return std::nullopt;
  return day_at(text, 0, '-');
}

std::optional<LocalMs> parse_minute_time(std::string_view text) {
  if (text.size() != 16 || text[10] != 'T') return std::nullopt;
  const auto day = day_at(text, 0, '-');
  const auto minutes = clock_at(text, 11, ':');
  if (!day || !minutes) return std::nullopt;
  return local_at(*day, *minutes);
}

std::optional<LocalMs> parse_second_time(std::string_view text) {
  if (text.size() != 19 || text[16] != ':') return std::nullopt;
  const auto minute = parse_minute_time(text.substr(0, 16));
  unsigned seconds = 0;
  if (!minute || !digits(text, 17, 2, seconds) || seconds > 59) return std::nullopt;
  return *minute + static_cast<std::int64_t>(seconds) * 1000;
}

std::optional<std::int64_t> parse_clock_minutes(std::string_view text) {
  if (text.size() != 5) return std::nullopt;
  return clock_at(text, 0, ':');
}

std::optional<std::int64_t> parse_clock_seconds(std::string_view text) {
  unsigned s = 0;
  // Second 60 is accepted here, unlike in parse_second_time, and then held at 59: "235960" reads
  // as 86399, still on the same day.
  if (text.size() != 6 || !digits(text, 4, 2, s) || s > 60) return std::nullopt;
  const auto minutes = clock_at(text, 0, '\0');
  if (!minutes) return std::nullopt;
  return *minutes * 60 + std::min(s, 59u);  // a leap second stays within its minute
}

std::optional<LocalMs> parse_date_time(std::string_view text) {
  if (auto t = parse_minute_time(text)) return t;
  return parse_second_time(text);
}

std::optional<Day> parse_due_day(std::string_view text) {
  // Each form has a length of its own.
  std::optional<LocalMs> t;
  switch (text.size()) {
    case 10: return parse_day(text);
    case 16: t = parse_minute_time(text); break;
    case 19: t = parse_second_time(text); break;
    default: return std::nullopt;
  }
  // An invalid clock time rejects the whole text, although only the day is wanted.
  if (!t) return std::nullopt;
  return day_of(*t);
}

std::optional<UtcTime> parse_utc_minute(std::string_view text) {
  while (text.ends_with('Z')) text.remove_suffix(1);
  const auto wall = parse_minute_time(text);
  if (!wall) return std::nullopt;
  // The parsed time is a whole minute, so this division is exact, before 1970 as well.
  return UtcTime{std::chrono::seconds{*wall / 1000}};
}

std::optional<Day> parse_basic_day(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  return day_at(text, 0, '\0');
}

std::optional<LocalMs> parse_basic_date_time(std::string_view text) {
  if (text.size() != 15 || text[8] != 'T') return std::nullopt;
  const auto day = parse_basic_day(text.substr(0, 8));
  const auto seconds = parse_clock_seconds(text.substr(9, 6));
  if (!day || !seconds) return std::nullopt;
  return *day * kMsPerDay + *seconds * 1000;
}

// Four-digit years are written by MinuteTexts; the others (negative, or past 9999) by printf, as ever.
bool four_digit_year(Day day) { return day >= -719'528 /* 0000-01-01 */ && day <= kLastFourDigitDay; }

std::string format_day(Day day) {
  // The view points into a temporary MinuteTexts, so it is copied into a string within the same
  // expression.
  if (four_digit_year(day)) return std::string(MinuteTexts(day, 0).day_text());
  const auto c = civil_from_day(day);
  return print("%04lld-%02u-%02u", static_cast<long long>(c.year), c.month, c.day);
}

std::string format_compact_day(Day day) {
  if (four_digit_year(day)) return std::string(MinuteTexts(day, 0).compact_text().substr(0, 8));
  const auto c = civil_from_day(day);
  return print("%04lld%02u%02u", static_cast<long long>(c.year), c.month, c.day);
}

std::string format_day_month(Day day) {
  const auto c = civil_from_day(day);
  char text[5];
  put_digits(text, c.day, 2);
  text[2] = '/';
  put_digits(text + 3, c.month, 2);
  return std::string(text, sizeof text);
}

std::string format_minute_time(LocalMs t) {
  // day_of rounds down, which keeps the minutes from 0 to 1439 even before 1970: t = -1 is day -1,
  // minute 1439, written as 1969-12-31T23:59.
  if (four_digit_year(day_of(t))) return std::string(MinuteTexts(day_of(t), ms_of_day(t) / kMsPerMinute).start_text());
  const auto c = civil_from_day(day_of(t));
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

std::string format_file_stamp(LocalMs t) {
  const auto c = civil_from_day(day_of(t));
  const auto seconds = ms_of_day(t) / 1000;
  return print("%04lld%02u%02u-%02lld%02lld%02lld", static_cast<long long>(c.year), c.month, c.day,
               static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
               static_cast<long long>(seconds % 60));
}

std::string format_utc_minute(UtcTime t) {
  // The UTC count is relabelled as wall time without any zone shift; seconds are dropped.
  return format_minute_time(to_local_ms(LocalTime{t.time_since_epoch()})) + "Z";
}

// Fills every byte of the three arrays, which have no terminators and are read through the sized
// views. minutes_of_day must be from 0 to 1439, or the hour field would be wrong.
MinuteTexts::MinuteTexts(Day d, std::int64_t minutes_of_day) {
  const auto c = civil_from_day(d);
  const std::int64_t year = c.year < 0 ? 0 : c.year % 10000;  // days come from four-digit years
  put_digits(day, year, 4);
  day[4] = '-';
  put_digits(day + 5, c.month, 2);
  day[7] = '-';
  put_digits(day + 8, c.day, 2);
  std::copy(day, day + 10, start);
  start[10] = 'T';
  put_digits(start + 11, minutes_of_day / 60, 2);
  start[13] = ':';
  put_digits(start + 14, minutes_of_day % 60, 2);
  put_digits(compact, year, 4);
  put_digits(compact + 4, c.month, 2);
  put_digits(compact + 6, c.day, 2);
  put_digits(compact + 8, minutes_of_day / 60, 2);
  put_digits(compact + 10, minutes_of_day % 60, 2);
}

}  // namespace quorvel::datetime
