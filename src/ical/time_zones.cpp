/*
 * Finds the zone a TZID names and converts between its wall times and instants. collect_file_zones
 * gathers VTIMEZONE blocks, zone_transitions expands their rules into onsets, and
 * database_transitions lists the same kind of onsets for a database zone. Zone::resolve picks the
 * source, and to_utc and to_wall then search the table, which must be in ascending order of
 * instant. Floating zones ask the LocalZone instead, and a database zone asks the database for
 * times beyond its table.
 */
#include "ical/time_zones.hpp"

#include <unicode/ucal.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>

#include "ical/content_lines.hpp"
#include "text/text.hpp"

namespace quorvel::ical {

namespace {

using datetime::UtcTime;

constexpr std::int64_t kSecondsPerDay = 86'400;

// Gives seconds east of UTC from HHMM or HHMMSS, with a missing sign read as plus: "-0330" gives
// -(3 * 3600 + 30 * 60) = -12,600.
std::optional<std::int32_t> parse_offset(std::string_view value) {
  value = text::trim(value);
  int sign = 1;
  if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
    sign = value.front() == '-' ? -1 : 1;
    value.remove_prefix(1);
  }
  // The even length also keeps value[i + 1] in bounds below, and six digits fill the three parts
  // exactly.
  if (value.size() != 4 && value.size() != 6) return std::nullopt;
  std::int32_t parts[3] = {0, 0, 0};
  for (std::size_t i = 0; i < value.size(); i += 2) {
    const char a = value[i], b = value[i + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return std::nullopt;
    parts[i / 2] = (a - '0') * 10 + (b - '0');
  }
  if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
  return sign * (parts[0] * 3600 + parts[1] * 60 + parts[2]);
}

std::int64_t year_start(std::int64_t year) { return datetime::day_from_civil(year, 1, 1) * kSecondsPerDay; }

const date::time_zone* database_zone(std::string_view name) {
  if (name.empty()) return nullptr;
  try {
    // locate_zone throws for a name it does not know; null instead lets iana_zone go on to its
    // next candidate.
    return date::locate_zone(name);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// An IANA name in a TZID: as written, or at the end of a path such as
// "/citadel.org/20190914_1/America/New_York".
const date::time_zone* iana_zone(std::string_view tzid) {
  if (const auto* zone = database_zone(tzid)) return zone;
  // Drops one leading path part at a time, longest remainder first, so "America/New_York" is tried
  // before "New_York".
  for (std::size_t at = tzid.find('/'); at != std::string_view::npos; at = tzid.find('/', at + 1)) {
    if (const auto* zone = database_zone(tzid.substr(at + 1))) return zone;
  }
  return nullptr;
}

// A database zone's onsets from the year before `first_year` to the year after `last_year`.
std::vector<Transition> database_transitions(const date::time_zone& zone, std::int64_t first_year,
                                             std::int64_t last_year) {
  std::vector<Transition> out;
  for (std::int64_t y = first_year - 1; y <= last_year + 1; ++y) {
    // The shift is taken off before the database is asked and added back to the onsets found, so
    // they are stored on the time line of year y.
    const std::chrono::seconds shift = datetime::listed_year_shift(y);
    const UtcTime end = UtcTime{std::chrono::seconds{year_start(y + 1)}} - shift;
    date::sys_info info = zone.get_info(UtcTime{std::chrono::seconds{year_start(y)}} - shift);
    // A sys_info's end is exclusive, so asking at info.end gives the next stretch, whose offset is
    // the one the clock moves to. Years run upwards, so the result needs no sort.
    while (info.end < end) {
      const date::sys_info next = zone.get_info(info.end);
      out.push_back(Transition{(info.end + shift).time_since_epoch().count(),
                               static_cast<std::int32_t>(info.offset.count()),
                               static_cast<std::int32_t>(next.offset.count())});
      info = next;
    }
  }
  return out;
}

}  // namespace

// A small state machine: `inside` marks a VTIMEZONE and `in_block` a STANDARD or DAYLIGHT part of
// it. Each BEGIN resets its own state, so an unfinished block does not leak into the next one.
FileZones collect_file_zones(const std::vector<std::string_view>& lines) {
  FileZones zones;
  bool inside = false;
  bool in_block = false;
  std::string tzid;
  FileZone current;
  Observance block;
  bool has_from = false, has_to = false;

  for (const std::string_view raw : lines) {
    const std::string_view line = text::trim(raw);
    if (text::iequals(line, "BEGIN:VTIMEZONE")) {
      inside = true;
      in_block = false;
      tzid.clear();
      current = FileZone{};
    }
    if (!inside) continue;
    // Stored before the line is interpreted, so the kept text includes the BEGIN and END lines and
    // properties not used here.
    current.text.append(line).append("\r\n");
    if (text::iequals(line, "END:VTIMEZONE")) {
      // Requiring an observance here is what lets Zone::resolve call observances.front() when no
      // onset falls in its years.
      if (!tzid.empty() && !current.observances.empty()) zones.insert_or_assign(tzid, std::move(current));
      current = FileZone{};
      inside = false;
      continue;
    }
    if (text::iequals(line, "BEGIN:STANDARD") || text::iequals(line, "BEGIN:DAYLIGHT")) {
      in_block = true;
      block = Observance{};
      has_from = has_to = false;
      continue;
    }
    if (text::iequals(line, "END:STANDARD") || text::iequals(line, "END:DAYLIGHT")) {
      // A block needs both offsets to say anything.
      if (has_to && has_from) current.observances.push_back(std::move(block));
      in_block = false;
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    // The name ends at the first ';' or ':', so "DTSTART;VALUE=DATE-TIME:..." gives "DTSTART".
    // With no ';', find returns npos and min picks the colon.
    const std::string_view name = line.substr(0, std::min(colon, line.find(';')));
    const std::string_view value = text::trim(line.substr(colon + 1));
    if (!in_block) {
      // Read outside the sub-blocks only. The quotes are removed so that the key matches a TZID
      // parameter given without them.
      if (text::iequals(name, "TZID")) tzid = std::string(text::strip_char(value, '"'));
      continue;
    }
    if (text::iequals(name, "TZOFFSETTO")) {
      // An unreadable offset leaves its flag unset, and the block is dropped at its END unless
      // another such line can be read.
      if (const auto o = parse_offset(value)) block.offset_to = *o, has_to = true;
    } else if (text::iequals(name, "TZOFFSETFROM")) {
      if (const auto o = parse_offset(value)) block.offset_from = *o, has_from = true;
    } else if (text::iequals(name, "DTSTART")) {
      if (const auto t = parse_ics_time(value)) block.start = t->value;
    } else if (text::iequals(name, "RRULE")) {
      block.rule = parse_recurrence_rule(value);
    } else if (text::iequals(name, "RDATE")) {
      for_each_piece(value, ',', [&](std::string_view piece) {
        if (const auto t = parse_ics_time(piece.substr(0, piece.find('/')))) block.rdates.push_back(*t);
      });
    }
  }
  return zones;
}

std::vector<Transition> zone_transitions(const FileZone& zone, std::int64_t first_year, std::int64_t last_year) {
  std::vector<Transition> out;
  // A year before the stretch, so that the onset in force when it begins is among them.
  const WallSeconds from = year_start(first_year - 1);
  // The last second of `last_year`, because the limit given to expand_rule is inclusive.
  const WallSeconds to = year_start(last_year + 1) - 1;
  for (const Observance& o : zone.observances) {
    // An onset's wall time is read with the offset in force before it: 02:00 with offset_from
    // 3,600 is 01:00 UTC. An RDATE written in UTC is already an instant.
    const auto add = [&](WallSeconds wall, bool utc) {
      out.push_back(Transition{utc ? wall : wall - o.offset_from, o.offset_from, o.offset_to});
    };
    if (!o.rule) {
      add(o.start, false);
    } else {
      ExpansionLimits limits;
      limits.last = to;
      limits.skip_before = from;
      // The limit must be a wall time of the same clock as the onsets, so a UTC value gains
      // offset_from, the reverse of what `add` does.
      if (o.rule->until) {
        const RuleUntil& u = *o.rule->until;
        limits.until = u.is_date ? u.value + kSecondsPerDay - 1 : u.utc ? u.value + o.offset_from : u.value;
      }
      for (const WallSeconds t : expand_rule(*o.rule, o.start, limits)) add(t, false);
    }
    for (const IcsTime& r : o.rdates) add(r.value, r.utc);
  }
  // Blocks are expanded one after another, so their onsets interleave in time; the binary searches
  // in Zone need them in order.
  std::sort(out.begin(), out.end(), [](const Transition& a, const Transition& b) { return a.utc < b.utc; });
  return out;
}

Zone Zone::floating() { return Zone{}; }

Zone Zone::utc() {
  Zone z;
  z.kind_ = Kind::fixed;
  return z;
}

// Tries the text's blocks first, then "Z", IANA names and Windows names. The block lookup uses the
// TZID as passed, while the later steps use it trimmed.
Zone Zone::resolve(std::string_view tzid, const FileZones& file_zones, std::int64_t first_year,
                   std::int64_t last_year) {
  Zone z;
  if (const auto found = file_zones.find(tzid); found != file_zones.end()) {
    z.kind_ = Kind::file;
    z.transitions_ = zone_transitions(found->second, first_year, last_year);
    // Before its first onset a zone keeps the offset that onset leaves.
    z.first_offset_ = z.transitions_.empty() ? found->second.observances.front().offset_to
                                             : z.transitions_.front().offset_from;
    return z;
  }
  const std::string_view name = text::trim(tzid);
  if (text::iequals(name, "Z")) return utc();
  if (const auto* zone = iana_zone(name)) return of_database(zone, first_year, last_year);
  if (const auto iana = windows_zone_to_iana(name)) {
    if (const auto* zone = database_zone(*iana)) return of_database(zone, first_year, last_year);
  }
  return z;
}

// A null zone gives a floating one. The zone object is referenced, not owned, and must outlive the
// result.
Zone Zone::of_database(const date::time_zone* zone, std::int64_t first_year, std::int64_t last_year) {
  Zone z;
  if (zone == nullptr) return z;
  z.kind_ = Kind::tzdb;
  z.tz_ = zone;
  first_year = std::max<std::int64_t>(first_year, 1900);
  last_year = std::min<std::int64_t>(last_year, 9999);
  // Leaves the table bounds equal at zero, so in_table is false for every time and conversions go
  // to the database directly.
  if (first_year > last_year || last_year - first_year > 200) return z;
  z.transitions_ = database_transitions(*zone, first_year, last_year);
  z.first_offset_ = static_cast<std::int32_t>(
      datetime::zone_offset_at(*zone, UtcTime{std::chrono::seconds{year_start(first_year - 1)}}).count());
  // in_table is asked with wall times as well as UTC seconds, so a day is cut from both ends to
  // absorb the offset. For 2024 to 2025 the table serves 2023-01-02 up to, but not including,
  // 2026-12-31.
  z.table_from_ = year_start(first_year - 1) + kSecondsPerDay;
  z.table_to_ = year_start(last_year + 2) - kSecondsPerDay;
  return z;
}

UtcTime Zone::to_utc(WallSeconds wall, const datetime::LocalZone& local) const {
  switch (kind_) {
    case Kind::floating: {
      const datetime::LocalTime time{std::chrono::seconds{wall}};
      if (const auto instant = local.to_utc(time)) return *instant;
      // A wall time the machine's clock skips: read with the offset before the gap.
      const auto before = local.to_local(UtcTime{std::chrono::seconds{wall - kSecondsPerDay}});
      // Takes the same number of seconds as UTC one day earlier and measures how far the local
      // reading is from it; that difference is the offset.
      const std::int64_t offset = before.time_since_epoch().count() - (wall - kSecondsPerDay);
      return UtcTime{std::chrono::seconds{wall - offset}};
    }
    case Kind::fixed: return UtcTime{std::chrono::seconds{wall - fixed_offset_}};
    case Kind::tzdb: {
      if (in_table(wall)) return table_to_utc(wall);
      const date::local_info info = datetime::zone_info_at(*tz_, datetime::LocalTime{std::chrono::seconds{wall}});
      // Unique, twice (the first is the earlier instant) and skipped (the first is the offset before) alike.
      return UtcTime{std::chrono::seconds{wall} - info.first.offset};
    }
    // File zones have no bounds check: times outside the expanded years take the offset at the
    // nearer end of the table.
    case Kind::file: break;
  }
  return table_to_utc(wall);
}

// Takes an onset at UTC 3,600 from offset 3,600 to 7,200: its wall readings are 7,200 and 10,800.
// Wall 9,000 lies in the gap and uses 3,600, giving 5,400; wall 10,800 uses 7,200, giving 3,600.
// With the offsets swapped, 9,000 occurs twice and the larger offset gives 1,800, the earlier
// instant.
UtcTime Zone::table_to_utc(WallSeconds wall) const {
  // The last onset whose earlier wall reading is not after `wall`.
  const auto after = std::upper_bound(transitions_.begin(), transitions_.end(), wall, [](WallSeconds w, const Transition& t) {
    return w < t.utc + std::min(t.offset_from, t.offset_to);
  });
  if (after == transitions_.begin()) return UtcTime{std::chrono::seconds{wall - first_offset_}};
  const Transition& t = *(after - 1);
  // Inside the hour that occurs twice or never, the offset before the onset.
  const std::int32_t offset = wall < t.utc + std::max(t.offset_from, t.offset_to) ? t.offset_from : t.offset_to;
  return UtcTime{std::chrono::seconds{wall - offset}};
}

WallSeconds Zone::to_wall(UtcTime instant, const datetime::LocalZone& local) const {
  const std::int64_t utc = instant.time_since_epoch().count();
  switch (kind_) {
    case Kind::floating: return local.to_local(instant).time_since_epoch().count();
    case Kind::fixed: return utc + fixed_offset_;
    case Kind::tzdb:
      if (in_table(utc)) return table_to_wall(utc);
      return utc + datetime::zone_offset_at(*tz_, instant).count();
    case Kind::file: break;
  }
  return table_to_wall(utc);
}

// Instants are never ambiguous, so one search is enough. At exactly t.utc the new offset already
// applies, because upper_bound steps past an equal onset.
WallSeconds Zone::table_to_wall(std::int64_t utc) const {
  const auto after = std::upper_bound(transitions_.begin(), transitions_.end(), utc,
                                      [](std::int64_t u, const Transition& t) { return u < t.utc; });
  if (after == transitions_.begin()) return utc + first_offset_;
  return utc + (after - 1)->offset_to;
}

std::optional<std::string> windows_zone_to_iana(std::string_view windows_name) {
  // UTF-16 never needs more units than UTF-8 has bytes, so a name within this limit fits the
  // buffer. It may fill it without a terminator, which is why the length is passed on.
  if (windows_name.empty() || windows_name.size() > 128) return std::nullopt;
  std::array<UChar, 128> name{};
  std::int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(name.data(), static_cast<std::int32_t>(name.size()), &length, windows_name.data(),
                static_cast<std::int32_t>(windows_name.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  std::array<UChar, 128> id{};
  // ICU functions return at once when handed a failed status, so it is reset before each call.
  status = U_ZERO_ERROR;
  const std::int32_t id_length =
      ucal_getTimeZoneIDForWindowsID(name.data(), length, nullptr, id.data(), static_cast<std::int32_t>(id.size()), &status);
  // An unknown Windows name is reported as length 0 without an error, so both are checked.
  if (U_FAILURE(status) || id_length <= 0) return std::nullopt;
  std::array<char, 256> utf8{};
  std::int32_t utf8_length = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(utf8.data(), static_cast<std::int32_t>(utf8.size()), &utf8_length, id.data(), id_length, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return std::string(utf8.data(), static_cast<std::size_t>(utf8_length));
}

}  // namespace quorvel::ical
