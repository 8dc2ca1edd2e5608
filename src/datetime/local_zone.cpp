#include "datetime/local_zone.hpp"

#include <date/tz.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string_view>

namespace quorvel::datetime {

namespace {

using std::chrono::seconds;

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
  if (env == nullptr) {
    try {
      return date::current_zone();
    } catch (const std::exception&) {
      return nullptr;
    }
  }
  std::string_view name = env;
  if (!name.empty() && name.front() == ':') name.remove_prefix(1);
  if (name.empty()) return find_zone("Etc/UTC");
  constexpr std::string_view zoneinfo = "/usr/share/zoneinfo/";
  if (name.starts_with(zoneinfo)) name.remove_prefix(zoneinfo.size());
  return find_zone(name);
}

seconds libc_offset(UtcTime instant) {
  tzset();
  const std::time_t t = static_cast<std::time_t>(instant.time_since_epoch().count());
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return seconds{0};
  return seconds{tm.tm_gmtoff};
}

// The last year the compiled database writes clock changes for.
constexpr int kLastListedYear = 2037;

}  // namespace

seconds listed_year_shift(std::int64_t year) {
  if (year <= kLastListedYear || year > 1'000'000) return seconds{0};
  // The 28-year cycle keeps weekdays and leap years within a century; past 2099 the 400-year
  // cycle brings the year back first.
  std::int64_t to = year;
  if (to > 2099) to -= ((to - 2000) / 400) * 400;
  if (to > kLastListedYear) to -= ((to - kLastListedYear + 27) / 28) * 28;
  return seconds{(day_from_civil(year, 1, 1) - day_from_civil(to, 1, 1)) * 86'400};
}

namespace {

seconds fold_shift(seconds since_epoch) {
  const auto day = date::floor<date::days>(date::sys_seconds{since_epoch});
  return listed_year_shift(static_cast<int>(date::year_month_day{day}.year()));
}

}  // namespace

seconds zone_offset_at(const date::time_zone& zone, UtcTime instant) {
  const seconds shift = fold_shift(instant.time_since_epoch());
  return zone.get_info(instant - shift).offset;
}

date::local_info zone_info_at(const date::time_zone& zone, LocalTime time) {
  const seconds shift = fold_shift(time.time_since_epoch());
  return zone.get_info(time - shift);
}

LocalZone LocalZone::current() { return LocalZone{system_zone()}; }

LocalTime LocalZone::to_local(UtcTime instant) const {
  if (zone_ != nullptr) return LocalTime{instant.time_since_epoch() + zone_offset_at(*zone_, instant)};
  return LocalTime{instant.time_since_epoch() + libc_offset(instant)};
}

std::optional<UtcTime> LocalZone::to_utc(LocalTime time) const {
  if (zone_ != nullptr) {
    const date::local_info info = zone_info_at(*zone_, time);
    if (info.result == date::local_info::nonexistent) return std::nullopt;
    // Unique and ambiguous alike: the first offset gives the (earlier) instant.
    return UtcTime{time.time_since_epoch() - info.first.offset};
  }
  // The C library's zone: try the offsets in force a day before and a day after; an offset
  // fits when the instant it gives has that offset itself.
  const UtcTime naive{time.time_since_epoch()};
  const std::array<seconds, 2> offsets{libc_offset(naive - date::days{1}), libc_offset(naive + date::days{1})};
  std::optional<UtcTime> best;
  for (const seconds offset : offsets) {
    const UtcTime candidate = naive - offset;
    if (libc_offset(candidate) != offset) continue;
    if (!best || candidate < *best) best = candidate;
  }
  return best;
}

LocalTime utc_to_local(UtcTime instant) { return LocalZone::current().to_local(instant); }

std::optional<UtcTime> local_to_utc(LocalTime time) { return LocalZone::current().to_utc(time); }

}  // namespace quorvel::datetime
