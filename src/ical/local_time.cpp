/*
 * Reads and writes wall-clock texts and maps between local time and UTC. A LocalZone holds either
 * a zone of the date library's database or null, and both of its conversions branch on that: the
 * database answers directly, while the null case works from offsets asked of the C library.
 */
#include "ical/local_time.hpp"

#include <date/tz.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace quorvel::ical {

namespace {

using std::chrono::seconds;

// The library throws for a name it does not know; here that is an ordinary outcome, and null sends
// the conversions to the C library.
const date::time_zone* find_zone(std::string_view name) {
  try {
    return date::locate_zone(name);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// A zone of the database, or null for a TZ text it does not know (a POSIX rule such as
// "<-05>5"), which the C library reads instead.
const date::time_zone* system_zone() {
  const char* env = std::getenv("TZ");
  // TZ unset means the system's zone, whereas TZ set but empty means UTC further down.
  if (env == nullptr) {
    try {
      return date::current_zone();
    } catch (const std::exception&) {
      return nullptr;
    }
  }
  std::string_view name = env;
  // ":Europe/Paris" and "/usr/share/zoneinfo/Europe/Paris" both come down to "Europe/Paris", the
  // form the database looks up.
  if (!name.empty() && name.front() == ':') name.remove_prefix(1);
  if (name.empty()) return find_zone("Etc/UTC");
  constexpr std::string_view zoneinfo = "/usr/share/zoneinfo/";
  if (name.starts_with(zoneinfo)) name.remove_prefix(zoneinfo.size());
  return find_zone(name);
}

seconds libc_offset(UtcTime instant) {
  // localtime_r need not read TZ again by itself, so a change of TZ is picked up here.
  tzset();
  const std::time_t t = static_cast<std::time_t>(instant.time_since_epoch().count());
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return seconds{0};
  return seconds{tm.tm_gmtoff};
}

// Takes as many digits as it can up to the limit; `pos` and `out` change only on success. The
// limit lets fields stand without separators: "20240305" against "Ymd" gives 2024, 3 and 5.
bool read_digits(std::string_view text, std::size_t& pos, std::size_t max_digits, int& out) {
  std::size_t n = 0;
  int value = 0;
  while (n < max_digits && pos + n < text.size() && text[pos + n] >= '0' && text[pos + n] <= '9') {
    value = value * 10 + (text[pos + n] - '0');
    ++n;
  }
  if (n == 0) return false;
  pos += n;
  out = value;
  return true;
}

void put2(std::string& out, unsigned value) {
  out.push_back(static_cast<char>('0' + value / 10 % 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

std::optional<LocalTime> parse_pattern(std::string_view text, std::string_view pattern) {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  std::size_t pos = 0;
  for (char p : pattern) {
    bool ok = true;
    switch (p) {
      case 'Y': ok = read_digits(text, pos, 4, year); break;
      case 'm': ok = read_digits(text, pos, 2, month); break;
      case 'd': ok = read_digits(text, pos, 2, day); break;
      case 'H': ok = read_digits(text, pos, 2, hour); break;
      case 'M': ok = read_digits(text, pos, 2, minute); break;
      case 'S': ok = read_digits(text, pos, 2, second); break;
      default:
        ok = pos < text.size() && text[pos] == p;
        ++pos;
    }
    if (!ok) return std::nullopt;
  }
  // Text left over is a failure, which also makes the pattern without seconds refuse a text that
  // has them.
  if (pos != text.size()) return std::nullopt;
  // Only upper bounds are needed, since read_digits accepts no sign.
  if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
  if (second == 60) second = 59;  // a leap second stays within its minute
  const date::year_month_day ymd{date::year{year}, date::month{static_cast<unsigned>(month)},
                                 date::day{static_cast<unsigned>(day)}};
  // Refuses dates such as 30 February or month 13 before they are turned into a day count.
  if (!ymd.ok()) return std::nullopt;
  return LocalTime{date::local_days{ymd}} + std::chrono::hours{hour} + std::chrono::minutes{minute} +
         seconds{second};
}

std::optional<LocalTime> parse_local_datetime(std::string_view text) {
  if (auto t = parse_pattern(text, "Y-m-dTH:M")) return t;
  return parse_pattern(text, "Y-m-dTH:M:S");
}

std::string format_minutes(LocalTime time) {
  // Rounding down keeps the time of day from going negative before 1970: -1800 s falls on
  // 1969-12-31 at 23:30.
  const auto day = date::floor<date::days>(time);
  const date::year_month_day ymd{day};
  const date::hh_mm_ss hms{time - day};
  std::string out;
  out.reserve(16);
  const int year = static_cast<int>(ymd.year());
  // put2 writes just the last two digits of its value, so a year that does not fit in four digits
  // is written whole, sign included.
  if (year < 0 || year > 9999) {
    out += std::to_string(year);
  } else {
    put2(out, static_cast<unsigned>(year / 100));
    put2(out, static_cast<unsigned>(year % 100));
  }
  out.push_back('-');
  put2(out, static_cast<unsigned>(ymd.month()));
  out.push_back('-');
  put2(out, static_cast<unsigned>(ymd.day()));
  out.push_back('T');
  put2(out, static_cast<unsigned>(hms.hours().count()));
  out.push_back(':');
  put2(out, static_cast<unsigned>(hms.minutes().count()));
  return out;
}

LocalZone LocalZone::current() { return LocalZone{system_zone()}; }

LocalTime LocalZone::to_local(UtcTime instant) const {
  if (zone_ != nullptr) return zone_->to_local(instant);
  return LocalTime{instant.time_since_epoch() + libc_offset(instant)};
}

std::optional<UtcTime> LocalZone::to_utc(LocalTime time) const {
  if (zone_ != nullptr) {
    const date::local_info info = zone_->get_info(time);
    if (info.result == date::local_info::nonexistent) return std::nullopt;
    // Unique and ambiguous alike: the first offset gives the (earlier) instant.
    return UtcTime{time.time_since_epoch() - info.first.offset};
  }
  // The C library's zone: try the offsets in force a day before and a day after; an offset
  // fits when the instant it gives has that offset itself.
  const UtcTime naive{time.time_since_epoch()};
  const std::array<seconds, 2> offsets{libc_offset(naive - date::days{1}), libc_offset(naive + date::days{1})};
  std::optional<UtcTime> best;
  // With clocks going from -5 h to -4 h at 02:00, 02:30 gives 07:30 UTC, where -4 h holds, and
  // 06:30 UTC, where -5 h holds. Neither fits its own offset, so the result is absent.
  for (const seconds offset : offsets) {
    const UtcTime candidate = naive - offset;
    if (libc_offset(candidate) != offset) continue;
    // With clocks going back from -4 h to -5 h at 02:00, 01:30 fits both 05:30 and 06:30 UTC, and
    // the earlier one is kept.
    if (!best || candidate < *best) best = candidate;
  }
  return best;
}

LocalTime utc_to_local(UtcTime instant) { return LocalZone::current().to_local(instant); }

std::optional<UtcTime> local_to_utc(LocalTime time) { return LocalZone::current().to_utc(time); }

}  // namespace quorvel::ical
