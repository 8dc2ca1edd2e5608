/*
 * Reads an event's lines into a Series and expands it into start times on the machine's clock.
 * read_series takes the start, its zone and the rule in one pass, then the RDATE and EXDATE
 * values, which may need the start's time of day and zone. series_starts walks the rule in the
 * series' own wall time and converts each occurrence through its instant, so an hour holds across
 * clock changes. Its binary searches need the exclusion lists sorted, as read_series leaves them.
 */
#include "ical/series.hpp"

#include <algorithm>

#include "ical/content_lines.hpp"
#include "text/text.hpp"

namespace quorvel::ical {

namespace {

using datetime::LocalTime;
using datetime::UtcTime;

constexpr std::int64_t kSecondsPerDay = 86'400;
// Wall times of two zones differ by less than this; the zone's stretch is widened by it.
constexpr std::int64_t kWidestOffsetGap = 2 * kSecondsPerDay;

}  // namespace

// Caches by name, including a name that resolves to nothing and so stays floating. The reference
// remains good while further names are added, because a std::map does not move its elements.
const Zone& NamedZones::zone(std::string_view tzid) {
  auto found = zones_.find(tzid);
  if (found == zones_.end())
    found = zones_.emplace(std::string(tzid), Zone::resolve(tzid, FileZones{}, first_year_, last_year_)).first;
  return found->second;
}

std::optional<Series> read_series(std::string_view text, NamedZones& named, const datetime::LocalZone& local) {
  // The zone of a property: UTC for a "Z" value, the text's VTIMEZONE or the name its TZID gives,
  // else floating.
  const auto zone_of = [&](const PropertyLine& p, const IcsTime& t, const FileZones& zones) {
    if (t.utc) return Zone::utc();
    if (t.is_date) return Zone::floating();
    const auto tzid = find_param(p.name_part, "TZID");
    if (!tzid) return Zone::floating();
    // The text's own block wins over a database zone of the same name. It bypasses the cache in
    // `named`, since another text may define the same TZID differently.
    if (zones.contains(*tzid)) return Zone::resolve(*tzid, zones, named.first_year(), named.last_year());
    return named.zone(*tzid);
  };
  const UnfoldedLines unfolded = unfold_lines(text);
  // Collected before the main pass, so a VTIMEZONE may stand after the DTSTART that names it.
  const FileZones zones = collect_file_zones(unfolded.lines);
  Series series;
  bool has_start = false;
  int depth = 0;
  std::vector<PropertyLine> dated;  // RDATE and EXDATE, read once the start's zone is known
  for (const std::string_view raw : unfolded.lines) {
    const std::string_view line = text::trim(raw);
    if (text::istarts_with(line, "BEGIN:")) ++depth;
    if (text::istarts_with(line, "END:")) {
      depth = std::max(0, depth - 1);
      continue;
    }
    // Nested blocks are skipped, or a VTIMEZONE's DTSTART and RRULE would be taken for the
    // event's. The event's own lines must therefore stand outside any BEGIN.
    if (depth > 0) continue;
    const auto p = split_property(line);
    if (!p) continue;
    if (text::iequals(p->name, "DTSTART") && !has_start) {
      const auto t = parse_ics_time(p->value);
      if (!t) return std::nullopt;
      series.start = *t;
      series.zone = zone_of(*p, *t, zones);
      has_start = true;
    } else if (text::iequals(p->name, "RRULE") && !series.rule) {
      series.rule = parse_recurrence_rule(p->value);
    } else if (text::iequals(p->name, "RDATE") || text::iequals(p->name, "EXDATE")) {
      dated.push_back(*p);
    }
  }
  if (!has_start) return std::nullopt;
  // The start's time of day in seconds: 90,000 lies on day 1, so 90,000 - 86,400 leaves 3,600, or
  // 01:00.
  const std::int64_t start_time = series.start.value - datetime::day_of(series.start.value * 1000) * kSecondsPerDay;
  for (const PropertyLine& p : dated) {
    const bool rdate = text::iequals(p.name, "RDATE");
    for_each_piece(p.value, ',', [&](std::string_view piece) {
      // A period such as "start/end" counts by its start; without a slash, find gives npos and the
      // whole piece is read.
      const auto t = parse_ics_time(piece.substr(0, piece.find('/')));
      if (!t) return;
      if (t->is_date && !rdate) {
        series.exdate_days.push_back(t->value);
        return;
      }
      // A date of an RDATE happens at the start's time of day, in the start's zone.
      const WallSeconds wall = t->is_date ? t->value + start_time : t->value;
      const Zone zone = t->is_date ? series.zone : zone_of(p, *t, zones);
      (rdate ? series.rdates : series.exdates).push_back(zone.to_utc(wall, local));
    });
  }
  std::sort(series.exdates.begin(), series.exdates.end());
  std::sort(series.exdate_days.begin(), series.exdate_days.end());
  return series;
}

Zone machine_zone(const datetime::LocalZone& local, std::int64_t first_year, std::int64_t last_year) {
  return local.database_zone() ? Zone::of_database(local.database_zone(), first_year, last_year) : Zone::floating();
}

std::vector<LocalTime> series_starts(const Series& series, LocalTime from, LocalTime to, std::size_t max,
                                     const datetime::LocalZone& local, const Zone& machine) {
  std::vector<LocalTime> out;
  if (from > to || max == 0) return out;
  const Zone& zone = series.zone;
  const auto machine_time = [&](UtcTime instant) {
    return machine.is_floating() ? local.to_local(instant) : LocalTime{std::chrono::seconds{machine.to_wall(instant, local)}};
  };
  // A floating series skips the trip through an instant, so its times come out exactly as written.
  const auto to_local = [&](WallSeconds wall) {
    return zone.is_floating() ? LocalTime{std::chrono::seconds{wall}} : machine_time(zone.to_utc(wall, local));
  };
  const auto left_out = [&](WallSeconds wall) {
    const WallSeconds day = datetime::day_of(wall * 1000) * kSecondsPerDay;
    if (std::binary_search(series.exdate_days.begin(), series.exdate_days.end(), day)) return true;
    return !series.exdates.empty() &&
           std::binary_search(series.exdates.begin(), series.exdates.end(), zone.to_utc(wall, local));
  };
  const auto wanted = [&](LocalTime t) { return t >= from && t <= to; };

  std::vector<WallSeconds> walls;
  if (series.rule) {
    ExpansionLimits limits;
    // The window is in machine time but the rule runs in the series' zone, so both ends are
    // widened by two days; `wanted` later trims to the exact bounds.
    limits.skip_before = from.time_since_epoch().count() - kWidestOffsetGap;
    limits.last = to.time_since_epoch().count() + kWidestOffsetGap;
    // Left-out and edge occurrences are dropped after the walk: room for them.
    limits.max_occurrences = max + series.exdates.size() + series.exdate_days.size() + 4;
    // expand_rule compares wall times: a UTC limit is first moved into the series' zone, and a
    // bare day reaches its last second, 86,399 after its first.
    if (const auto& until = series.rule->until) {
      if (until->utc) limits.until = zone.to_wall(UtcTime{std::chrono::seconds{until->value}}, local);
      else if (until->is_date) limits.until = until->value + kSecondsPerDay - 1;
      else limits.until = until->value;
    }
    walls = expand_rule(*series.rule, series.start.value, limits);
  } else {
    walls.push_back(series.start.value);
  }
  for (const WallSeconds wall : walls) {
    if (left_out(wall)) continue;
    const LocalTime t = to_local(wall);
    if (wanted(t)) out.push_back(t);
  }
  for (const UtcTime r : series.rdates) {
    const LocalTime t = machine_time(r);
    if (wanted(t)) out.push_back(t);
  }
  // Sorting lets unique drop an RDATE that repeats a rule occurrence, and makes the cut to `max`
  // keep the earliest starts.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  if (out.size() > max) out.resize(max);
  return out;
}

}  // namespace quorvel::ical
