#include "ical/time_zones.hpp"

#include <array>
#include <utility>

#include "text/text.hpp"

namespace quorvel::ical {

namespace {

enum class Block { none, standard, daylight };

std::optional<std::int32_t> parse_i32(std::string_view text) {
  long long value = 0;
  if (!text::parse_i64(text, value) || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<std::uint32_t> parse_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

void read_offset(std::string_view value, ZoneRule& rule) {
  value = text::trim(value);
  int sign = 1;
  if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
    sign = value.front() == '-' ? -1 : 1;
    value.remove_prefix(1);
  }
  if (value.size() < 4) return;
  const auto hours = parse_i32(value.substr(0, 2));
  const auto minutes = parse_i32(value.substr(2, 2));
  if (!hours || !minutes) return;
  rule.offset_minutes = sign * (*hours * 60 + *minutes);
  rule.has_offset = true;
}

void read_time_of_day(std::string_view value, ZoneRule& rule) {
  if (value.size() < 15) return;
  if (const auto t = datetime::parse_clock_seconds(value.substr(9, 6))) rule.time_of_day = std::chrono::seconds{*t};
}

void read_rule(std::string_view value, ZoneRule& rule) {
  while (true) {
    const std::size_t semi = value.find(';');
    const std::string_view part = value.substr(0, semi);
    const std::size_t eq = part.find('=');
    if (eq != std::string_view::npos) {
      const std::string key = text::ascii_upper(part.substr(0, eq));
      const std::string_view v = part.substr(eq + 1);
      if (key == "BYDAY") {
        const std::size_t run = byday_ordinal_len(v);
        rule.ordinal = parse_i32(v.substr(0, run)).value_or(1);
        rule.weekday = weekday_code(v.substr(run)).value_or(0);
      } else if (key == "BYMONTH") {
        rule.month = parse_u32(v).value_or(0);
      }
    }
    if (semi == std::string_view::npos) break;
    value.remove_prefix(semi + 1);
  }
}

}  // namespace

std::optional<std::uint32_t> weekday_code(std::string_view code) {
  static constexpr std::string_view codes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
  for (std::uint32_t i = 0; i < 7; ++i) {
    if (text::iequals(code, codes[i])) return i;
  }
  return std::nullopt;
}

std::size_t byday_ordinal_len(std::string_view value) {
  std::size_t n = 0;
  while (n < value.size() && (value[n] == '+' || value[n] == '-' || (value[n] >= '0' && value[n] <= '9'))) ++n;
  return n;
}

FileZones collect_file_zones(const std::vector<std::string_view>& lines) {
  FileZones zones;
  bool inside = false;
  std::string tzid;
  Block block = Block::none;
  ZoneRule fields;
  FileZone current;

  for (const std::string_view raw : lines) {
    const std::string_view line = text::trim(raw);
    if (text::iequals(line, "BEGIN:VTIMEZONE")) {
      inside = true;
      tzid.clear();
      current = FileZone{};
      continue;
    }
    if (text::iequals(line, "END:VTIMEZONE")) {
      if (inside && !tzid.empty()) zones.insert_or_assign(tzid, current);
      inside = false;
      continue;
    }
    if (!inside) continue;
    if (text::iequals(line, "BEGIN:STANDARD") || text::iequals(line, "BEGIN:DAYLIGHT")) {
      block = text::iequals(line, "BEGIN:STANDARD") ? Block::standard : Block::daylight;
      fields = ZoneRule{};
      continue;
    }
    if (text::iequals(line, "END:STANDARD") || text::iequals(line, "END:DAYLIGHT")) {
      if (block == Block::standard) current.standard = fields;
      if (block == Block::daylight) current.daylight = fields;
      block = Block::none;
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name_part = line.substr(0, colon);
    const std::string name = text::ascii_upper(name_part.substr(0, name_part.find(';')));
    const std::string_view value = text::trim(line.substr(colon + 1));
    if (name == "TZID") {
      if (block == Block::none) tzid = std::string(text::strip_char(value, '"'));
    } else if (block != Block::none) {
      if (name == "TZOFFSETTO") read_offset(value, fields);
      else if (name == "DTSTART") read_time_of_day(value, fields);
      else if (name == "RRULE") read_rule(value, fields);
    }
  }
  return zones;
}

std::optional<LocalDay> nth_weekday(int year, std::uint32_t month, std::int32_t ordinal, std::uint32_t weekday) {
  if (month == 0 || month > 12) return std::nullopt;
  const date::weekday wanted{weekday % 7};
  const date::year y{year};
  const date::month m{month};
  if (ordinal <= 0) {
    const date::local_days last{y / m / date::last};
    return LocalDay{last} - WideDays{(date::weekday{last} - wanted).count()};
  }
  const date::local_days first{y / m / 1};
  LocalDay day = LocalDay{first} + WideDays{(wanted - date::weekday{first}).count()} +
                 WideDays{std::int64_t{7} * (ordinal - 1)};
  // Ordinals past the month's last such weekday fall back one week.
  const bool in_month = ordinal <= 5 && date::year_month_day{date::local_days{date::days{
                                            static_cast<int>(day.time_since_epoch().count())}}}
                                                .month() == m;
  if (!in_month) day -= WideDays{7};
  return day;
}

std::optional<std::int32_t> fixed_zone_offset(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::int32_t>, 25> table{{
      {"z", 0},
      {"utc", 0},
      {"gmt", 0},
      {"etc/utc", 0},
      {"america/sao_paulo", -180},
      {"america/argentina/buenos_aires", -180},
      {"argentina standard time", -180},
      {"e. south america standard time", -180},
      {"america/caracas", -240},
      {"america/la_paz", -240},
      {"venezuela standard time", -240},
      {"sa western standard time", -240},
      {"america/bogota", -300},
      {"america/lima", -300},
      {"america/panama", -300},
      {"america/guayaquil", -300},
      {"sa pacific standard time", -300},
      {"america/mexico_city", -360},
      {"america/guatemala", -360},
      {"america/costa_rica", -360},
      {"america/tegucigalpa", -360},
      {"america/el_salvador", -360},
      {"america/managua", -360},
      {"central america standard time", -360},
      {"central standard time (mexico)", -360},
  }};
  for (const auto& [zone, offset] : table) {
    if (zone == name) return offset;
  }
  return std::nullopt;
}

std::string zone_start(std::string_view start, std::string_view tzid, const FileZones& file_zones) {
  return zone_start(start, tzid, file_zones, datetime::LocalZone::current());
}

std::string zone_start(std::string_view start, std::string_view tzid, const FileZones& file_zones,
                       const datetime::LocalZone& local) {
  const std::optional<datetime::LocalMs> wall = datetime::parse_date_time(start);
  if (!wall) return std::string(start);
  const datetime::LocalTime wall_time = datetime::to_local_time(*wall);
  const datetime::LocalTime moved = zone_to_local(wall_time, tzid, file_zones, local);
  if (moved == wall_time) return std::string(start);
  return datetime::format_minute_time(datetime::to_local_ms(moved));
}

datetime::LocalTime zone_to_local(datetime::LocalTime wall, std::string_view tzid, const FileZones& file_zones,
                                  const datetime::LocalZone& local) {
  std::optional<std::int32_t> offset;
  const auto found = file_zones.find(tzid);
  if (found != file_zones.end() && found->second.standard && found->second.standard->has_offset) {
    const ZoneRule& standard = *found->second.standard;
    const std::optional<ZoneRule>& daylight = found->second.daylight;
    if (!daylight || daylight->month == 0 || standard.month == 0) {
      offset = standard.offset_minutes;
    } else {
      const int year = static_cast<int>(date::year_month_day{date::floor<date::days>(wall)}.year());
      const auto d_day = nth_weekday(year, daylight->month, daylight->ordinal, daylight->weekday);
      const auto s_day = nth_weekday(year, standard.month, standard.ordinal, standard.weekday);
      if (d_day && s_day) {
        const auto d = *d_day + daylight->time_of_day;
        const auto s = *s_day + standard.time_of_day;
        const auto l = wall;
        const bool in_daylight = d < s ? (l >= d && l < s) : (l >= d || l < s);
        const std::int32_t daylight_offset = daylight->has_offset ? daylight->offset_minutes : standard.offset_minutes;
        offset = in_daylight ? daylight_offset : standard.offset_minutes;
      }
    }
  }
  if (!offset) offset = fixed_zone_offset(text::ascii_lower(tzid));
  if (!offset) return wall;
  const datetime::UtcTime utc{wall.time_since_epoch() - std::chrono::minutes{*offset}};
  return local.to_local(utc);
}

}  // namespace quorvel::ical
