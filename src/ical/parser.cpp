/*
 * Turns iCalendar text into MailEvent records. parse_ics unfolds the text, collects its zone
 * definitions and then walks the lines once; inside a VEVENT, read_event_property stores
 * properties in an OpenEvent, and finish_event turns that into a record at END:VEVENT. Work that
 * depends on several properties waits for that end, because they may stand in any order. One
 * ZoneBook and one LocalZone serve the whole walk, so all times come out on the machine's clock.
 * An OpenEvent holds views into the unfolded lines, which must therefore outlive it.
 */
#include "ical/parser.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "datetime/local_zone.hpp"
#include "ical/meeting_link.hpp"
#include "ical/recurrence.hpp"
#include "ical/time_zones.hpp"
#include "ical/content_lines.hpp"
#include "text/text.hpp"

namespace quorvel::ical {

namespace {

using datetime::LocalTime;
using datetime::LocalZone;
using datetime::UtcTime;

std::string clean_address(std::string_view value) {
  // Trimming comes first so that the prefix tests see the start of the address. The loops also
  // take off a prefix written twice, and lower-casing lets two spellings of one address compare
  // equal.
  value = text::trim(value);
  while (value.starts_with("mailto:")) value.remove_prefix(7);
  while (value.starts_with("MAILTO:")) value.remove_prefix(7);
  return text::unicode_lower(value);
}

// The wall time a DATE or DATE-TIME value writes, before any zone is applied.
std::optional<LocalTime> ics_wall_time(std::string_view value) {
  if (value.size() < 8) return std::nullopt;
  // Fifteen characters make a full date-time, such as 20240315T093000. What follows them, a Z for
  // instance, is ignored here; ics_local_time looks at it.
  if (value.size() >= 15 && value[8] == 'T') {
    const auto wall = datetime::parse_basic_date_time(value.substr(0, 15));
    if (!wall) return std::nullopt;
    return datetime::to_local_time(*wall);
  }
  const auto day = datetime::parse_basic_day(value.substr(0, 8));
  if (!day) return std::nullopt;
  // A plain date becomes midnight at the start of that day.
  return datetime::to_local_time(*day * datetime::kMsPerDay);
}

// A DATE or DATE-TIME value as local time; a UTC value is converted, any other keeps its wall time.
std::optional<LocalTime> ics_local_time(std::string_view value, const LocalZone& local) {
  value = text::trim(value);
  const std::optional<LocalTime> wall = ics_wall_time(value);
  // The digits of a UTC value were read as if they were wall time, so their count since the epoch
  // is already the UTC instant and only needs relabelling before the conversion.
  if (wall && value.size() >= 15 && value[8] == 'T' && value.back() == 'Z')
    return local.to_local(UtcTime{wall->time_since_epoch()});
  return wall;
}

// Gives the form 2024-03-15T09:30; day_text relies on the day filling its first ten characters.
std::string minutes_text(LocalTime time) { return datetime::format_minute_time(datetime::to_local_ms(time)); }

// Builds the result in one pass from the untouched source, so text just put in is not searched
// again. `from` must not be empty: `done` would stop moving and the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = text.find(from);
  if (at == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  std::size_t done = 0;
  while (at != std::string::npos) {
    out.append(text, done, at - done);
    out.append(to);
    done = at + from.size();
    at = text.find(from, done);
  }
  out.append(text, done, std::string::npos);
  text = std::move(out);
}

// The zones of one text, each worked out once for each year it is asked for.
class ZoneBook {
 public:
  explicit ZoneBook(FileZones files) : files_(std::move(files)) {}
  const FileZones& files() const { return files_; }
  // The year is part of the key because a zone is resolved for a span of years, here `year` to
  // `year + 1`. The reference stays good while the book lives, as a std::map does not move its
  // entries when others are added.
  const Zone& zone(std::string_view tzid, std::int64_t year) {
    auto found = resolved_.find(std::pair{tzid, year});
    if (found == resolved_.end())
      found = resolved_.emplace(std::pair{std::string(tzid), year}, Zone::resolve(tzid, files_, year, year + 1)).first;
    return found->second;
  }

 private:
  // Lets the map be searched with a string_view key, so a std::string is built only when a zone is
  // added. Both kinds of key must sort alike, by zone name and then by year, or look-ups would
  // miss entries.
  struct Less {
    using is_transparent = void;
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      return std::string_view(a.first) < std::string_view(b.first) ||
             (std::string_view(a.first) == std::string_view(b.first) && a.second < b.second);
    }
  };
  FileZones files_;
  std::map<std::pair<std::string, std::int64_t>, Zone, Less> resolved_;
};

// The event being read, with the values that only its finishing uses.
struct OpenEvent {
  MailEvent event;
  std::string_view dtstart_name;
  std::string_view dtstart_value;
  bool has_dtstart = false;
  std::string_view url;
  std::string description;
  std::string_view status;
  // How many components nested in the event, such as a VALARM, are still open. Above zero,
  // parse_ics skips properties, so an alarm's DESCRIPTION does not replace the event's.
  int depth = 0;
  std::string_view rrule;
  bool repeats = false;  // an RRULE or an RDATE
  bool has_rdate = false;
  std::string dated_lines;  // its RDATE and EXDATE lines
};

// Keeps the whole name part with its parameters, since series_text later looks for the TZID in it.
void keep_series_line(OpenEvent& open, const PropertyLine& p) {
  open.dated_lines.append(p.name_part).append(":").append(p.value).append("\r\n");
}

// A value as local time of the machine: UTC values converted, and the date-times of a property with a
// TZID parameter turned from that zone into local time (kept as written when the zone is unknown).
std::optional<LocalTime> zoned_local_time(std::string_view value, std::string_view name_part, ZoneBook& zones,
                                          const LocalZone& local) {
  const std::optional<LocalTime> time = ics_local_time(value, local);
  if (!time) return time;
  const std::string_view v = text::trim(value);
  // Dates and UTC values are finished at this point: a date has no time to shift, and a Z outranks
  // any TZID.
  if (v.size() < 15 || v[8] != 'T' || v.ends_with('Z')) return time;
  const auto tzid = find_param(name_part, "TZID");
  if (!tzid) return time;
  // The year is taken from the wall time as written, because the UTC instant is not known until
  // the zone is.
  const std::int64_t year = datetime::civil_from_day(date::floor<date::days>(*time).time_since_epoch().count()).year;
  const Zone& zone = zones.zone(*tzid, year);
  if (zone.is_floating()) return time;
  // Goes from the named zone to UTC and from there to the machine: 09:00 in a zone at UTC-5 is
  // 14:00 UTC, which a machine at UTC+1 shows as 15:00.
  return local.to_local(zone.to_utc(time->time_since_epoch().count(), local));
}

std::string day_text(LocalTime time) {
  std::string key = minutes_text(time);
  // Cuts 2024-03-15T09:30 down to 2024-03-15.
  key.resize(10);
  return key;
}

std::optional<std::string> day_key(std::string_view value, const LocalZone& local) {
  const std::optional<LocalTime> time = ics_local_time(value, local);
  if (!time) return std::nullopt;
  return day_text(*time);
}

// The local day of each comma-separated piece of a property's value; unreadable pieces are skipped.
void day_keys(std::string_view value, std::string_view name_part, ZoneBook& zones, const LocalZone& local,
              std::vector<std::string>& keys) {
  // The day is taken after the zone conversion and can differ from the written one:
  // 20240314T220000 in a zone at UTC-5 is 03:00 UTC on the 15th, so a machine on UTC gets
  // 2024-03-15.
  for_each_piece(value, ',', [&](std::string_view piece) {
    if (const auto time = zoned_local_time(piece, name_part, zones, local)) keys.push_back(day_text(*time));
  });
}

// The old form of a rule, for a start of the machine's wall clock, where it means exactly what the
// rule means: DAILY, WEEKLY on plain weekdays that hold the start's, MONTHLY on the start's day
// (counted only where every month has it), with INTERVAL and COUNT or UNTIL.
std::optional<RecurrenceDto> legacy_rule(const RecurrenceRule& rule, WallSeconds start, const LocalZone& local) {
  using Freq = RecurrenceRule::Freq;
  if (rule.freq != Freq::daily && rule.freq != Freq::weekly && rule.freq != Freq::monthly) return std::nullopt;
  // The old form has no field for these parts, and dropping one would change which days the rule
  // gives.
  if (!rule.by_month_day.empty() || !rule.by_month.empty() || !rule.by_year_day.empty() || !rule.by_week_no.empty() ||
      !rule.by_set_pos.empty() || !rule.by_hour.empty() || !rule.by_minute.empty() || !rule.by_second.empty())
    return std::nullopt;
  const datetime::Day start_day = datetime::day_of(start * 1000);
  const std::int64_t start_time = start - start_day * 86'400;
  RecurrenceDto dto{"", rule.interval, {}, "never", "", 0};
  if (rule.freq == Freq::daily) {
    if (!rule.by_day.empty()) return std::nullopt;
    dto.freq = "daily";
  } else if (rule.freq == Freq::weekly) {
    // With an interval above 1, the first day of the week decides which weeks are skipped, so only
    // Monday (0) is accepted. With interval 1 no week is skipped and WKST makes no difference.
    if (rule.interval > 1 && rule.week_start != 0) return std::nullopt;
    const unsigned start_weekday = datetime::monday_weekday(start_day);
    // Without BYDAY the rule falls on the start's own weekday, so the start is held from the
    // outset.
    bool holds_start = rule.by_day.empty();
    for (const WeekdayNum& w : rule.by_day) {
      if (w.ordinal != 0) return std::nullopt;
      holds_start = holds_start || w.weekday == start_weekday;
      // The rule counts weekdays from Monday = 0 and the old form from Sunday = 0: Monday goes
      // from 0 to 1, Sunday from 6 to 0.
      const std::uint32_t sunday_based = (w.weekday + 1) % 7;
      if (std::find(dto.weekdays.begin(), dto.weekdays.end(), sunday_based) == dto.weekdays.end())
        dto.weekdays.push_back(sunday_based);
    }
    // A Monday start with BYDAY=TU is refused, as the start would be an occurrence outside the
    // listed weekdays.
    if (!holds_start) return std::nullopt;
    if (dto.weekdays.empty()) dto.weekdays.push_back((start_weekday + 1) % 7);
    dto.freq = "weekly";
  } else {
    // Months lacking the day give no occurrence, so COUNT=3 from 31 January means 31 January, 31
    // March and 31 May. Up to day 28 no month is skipped and the count is plain.
    if (!rule.by_day.empty() || (rule.count && datetime::civil_from_day(start_day).day > 28)) return std::nullopt;
    dto.freq = "monthly";
  }
  if (rule.count) {
    dto.end = "count";
    dto.count = *rule.count;
  } else if (rule.until) {
    // The last day whose occurrence is not after the UNTIL instant.
    WallSeconds until = rule.until->value;
    // A date without time includes its whole day, up to 23:59:59.
    if (rule.until->is_date) until += 86'399;
    else if (rule.until->utc) until = local.to_local(UtcTime{std::chrono::seconds{until}}).time_since_epoch().count();
    dto.end = "until";
    // Taking off the start's time of day makes the day boundary fall at that time. For a 09:00
    // start, an UNTIL of 15 March 08:00 becomes 14 March 23:00 and gives the 14th; 10:00 becomes
    // 01:00 and gives the 15th.
    dto.until = datetime::format_day(datetime::day_of((until - start_time) * 1000));
  }
  return dto;
}

void read_event_property(OpenEvent& open, const PropertyLine& p, ZoneBook& zones, const LocalZone& local) {
  MailEvent& e = open.event;
  const std::string_view name = p.name;
  // The length picks the few names worth comparing, so a new property must go under the case of
  // its exact length. When a property is repeated, the last one wins, except that RDATE, EXDATE
  // and ATTENDEE add up.
  switch (name.size()) {
    case 3:
      if (text::iequals(name, "UID")) e.uid = text::trim(p.value);
      else if (text::iequals(name, "URL")) open.url = p.value;
      return;
    case 5:
      if (text::iequals(name, "RRULE")) {
        open.rrule = p.value;
        open.repeats = true;
      } else if (text::iequals(name, "RDATE")) {
        open.repeats = open.has_rdate = true;
        keep_series_line(open, p);
      }
      return;
    case 6:
      if (text::iequals(name, "EXDATE")) {
        // An exception is kept twice: as a local day in `exdates` and as its original line for
        // `series`. It does not set `repeats`, since exceptions alone do not make an event repeat.
        day_keys(p.value, p.name_part, zones, local, e.exdates);
        keep_series_line(open, p);
      }
      else if (text::iequals(name, "STATUS")) open.status = text::trim(p.value);
      return;
    case 7:
      if (text::iequals(name, "SUMMARY")) {
        // Unescaping turns escaped line breaks into spaces, so trimming has to follow it.
        e.subject = text::trim(ics_unescape(p.value));
      } else if (text::iequals(name, "DTSTART")) {
        // Kept raw because finish_event needs the value with its parameters, both to convert it
        // and to quote it in the series.
        open.dtstart_name = p.name_part;
        open.dtstart_value = p.value;
        open.has_dtstart = true;
      }
      return;
    case 8:
      if (text::iequals(name, "LOCATION")) e.location = text::trim(ics_unescape(p.value));
      else if (text::iequals(name, "SEQUENCE")) {
        long long n = 0;
        // A missing or unreadable number counts as 0.
        e.sequence = text::parse_i64(text::trim(p.value), n) ? n : 0;
      } else if (text::iequals(name, "ATTENDEE")) {
        e.attendees.push_back(Attendee{clean_address(p.value), partstat_param(p.name_part).value_or("")});
      }
      return;
    case 9:
      if (text::iequals(name, "ORGANIZER")) e.organizer = clean_address(p.value);
      return;
    case 11:
      if (text::iequals(name, "DESCRIPTION")) open.description = ics_unescape(p.value);
      return;
    case 13:
      if (text::iequals(name, "RECURRENCE-ID")) {
        const auto time = zoned_local_time(p.value, p.name_part, zones, local);
        e.recurrenceId = time ? day_text(*time) : "";
      }
      return;
    default:
      return;
  }
}

// Whether a start's zone reads its wall times as the machine does, the year round: a start without
// zone, or one whose zone has the machine's offsets in winter and in summer (its clock changes on
// other days are not told apart).
bool keeps_machine_wall(const IcsTime& start, std::string_view name_part, ZoneBook& zones,
                        const LocalZone& local) {
  if (start.is_date) return true;
  const auto tzid = find_param(name_part, "TZID");
  if (!start.utc && !tzid) return true;
  const std::int64_t year = datetime::civil_from_day(datetime::day_of(start.value * 1000)).year;
  const Zone zone = start.utc ? Zone::utc() : zones.zone(*tzid, year);
  if (zone.is_floating()) return true;
  for (const unsigned month : {1u, 7u}) {
    // Tests noon (43,200 seconds) on 15 January and 15 July. If the zone is at UTC+1 and the
    // machine at UTC+2, noon is 11:00 UTC and reads 13:00 here, so the walls differ.
    const WallSeconds wall = datetime::day_from_civil(year, month, 15) * 86'400 + 43'200;
    const UtcTime instant = zone.to_utc(wall, local);
    if (local.to_local(instant).time_since_epoch().count() != wall) return false;
  }
  return true;
}

// The lines a repeating event keeps, after the VTIMEZONE blocks of the text that they name.
std::string series_text(const OpenEvent& open, ZoneBook& zones) {
  std::string lines;
  lines.append(open.dtstart_name).append(":").append(text::trim(open.dtstart_value)).append("\r\n");
  if (!open.rrule.empty()) lines.append("RRULE:").append(text::trim(open.rrule)).append("\r\n");
  lines.append(open.dated_lines);
  std::string out;
  std::vector<std::string_view> named;
  // The lines are read again to find the zones they name. Each name is noted at its first sight,
  // so a zone shared by DTSTART and EXDATE has its block written once.
  for (const std::string_view line : unfold_lines(lines).lines) {
    const auto p = split_property(line);
    const auto tzid = p ? find_param(p->name_part, "TZID") : std::nullopt;
    if (!tzid || std::find(named.begin(), named.end(), *tzid) != named.end()) continue;
    named.push_back(*tzid);
    // A zone the text does not define has no block to copy; its name still stands in the lines.
    if (const auto zone = zones.files().find(*tzid); zone != zones.files().end()) out.append(zone->second.text);
  }
  out.append(lines);
  return out;
}

void finish_event(OpenEvent& open, std::string_view method, ZoneBook& zones, const LocalZone& local,
                  bool keep_without_uid, std::vector<MailEvent>& out) {
  MailEvent& e = open.event;
  // `method` can be compared directly because parse_ics upper-cases it. It holds what was read
  // before this event ended, so a later METHOD line has no effect on it.
  const bool cancelled = method == "CANCEL" || text::iequals(open.status, "CANCELLED");
  if (!open.has_dtstart && !cancelled) return;
  if (open.has_dtstart) {
    const std::optional<LocalTime> start = zoned_local_time(open.dtstart_value, open.dtstart_name, zones, local);
    if (!start) {
      // A cancellation goes on with an empty `start`, which also keeps it out of the series step
      // below.
      if (!cancelled) return;
    } else {
      e.start = minutes_text(*start);
    }
  }

  if (open.repeats && open.has_dtstart && !e.start.empty()) {
    const auto rule = open.rrule.empty() ? std::nullopt : parse_recurrence_rule(open.rrule);
    // What no rule of ours can follow (HOURLY and finer) keeps its first occurrence only.
    if (!open.rrule.empty() && (!rule || !is_expandable(*rule))) {
      e.recurrence.reset();
    } else {
      e.series = series_text(open, zones);
      const auto start = parse_ics_time(open.dtstart_value);
      // `series` can carry any expandable rule, but the old form has no place for RDATE and no
      // zone, hence the extra tests. legacy_rule may still answer with nothing.
      if (rule && start && !open.has_rdate && keeps_machine_wall(*start, open.dtstart_name, zones, local))
        e.recurrence = legacy_rule(*rule, start->value, local);
    }
  }

  std::string joined;
  joined.reserve(open.url.size() + e.location.size() + open.description.size() + 2);
  // The spaces keep the end of one field from running into a link at the start of the next.
  joined.append(open.url).append(" ").append(e.location).append(" ").append(open.description);
  e.link = find_meeting_link(joined).value_or("");

  e.cancelled = cancelled;
  e.method = method;
  if (e.subject.empty()) e.subject = "Reunión";
  if (e.uid.empty() && !keep_without_uid) return;
  // Moves the event out, so `open` must not be read afterwards; parse_ics resets it right after
  // this call.
  out.push_back(std::move(e));
}

}  // namespace

std::vector<MailEvent> parse_ics(std::string_view text, std::string_view account_id, bool keep_without_uid) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte-order mark
  const UnfoldedLines unfolded = unfold_lines(text);
  // Zones are collected from all lines before any event is read, so a VTIMEZONE that stands after
  // its event is still found.
  ZoneBook zones(collect_file_zones(unfolded.lines));
  // One look-up of the machine's zone serves every conversion of this text.
  const LocalZone local = LocalZone::current();

  std::vector<MailEvent> out;
  std::optional<OpenEvent> open;
  std::string method;
  for (const std::string_view raw : unfolded.lines) {
    const std::string_view line = text::trim(raw);
    // Tested before the depth is looked at, so this line closes the event even if a nested
    // component was left open.
    if (text::iequals(line, "END:VEVENT")) {
      if (open) finish_event(*open, method, zones, local, keep_without_uid, out);
      open.reset();
      continue;
    }
    if (text::iequals(line, "BEGIN:VEVENT")) {
      // An event still open at this point is replaced, and what was read of it is dropped.
      open.emplace();
      open->event.accountId = account_id;
      continue;
    }
    if (open) {
      if (text::istarts_with(line, "BEGIN:")) {
        ++open->depth;
        continue;
      }
      if (text::istarts_with(line, "END:")) {
        // A stray END line leaves the depth at zero instead of taking it below.
        if (open->depth > 0) --open->depth;
        continue;
      }
      if (open->depth > 0) continue;
      if (const auto property = split_property(line)) read_event_property(*open, *property, zones, local);
      continue;
    }
    // Outside events only METHOD matters; zone definitions also pass through here, but they were
    // collected before the loop.
    const auto property = split_property(line);
    if (property && text::iequals(property->name, "METHOD")) method = text::ascii_upper(text::trim(property->value));
  }
  return out;
}

std::string ics_unescape(std::string_view text) {
  std::string out(text);
  if (text.find('\\') == std::string_view::npos) return out;
  replace_all(out, "\\,", ",");
  replace_all(out, "\\;", ";");
  replace_all(out, "\\n", " ");
  replace_all(out, "\\N", " ");
  replace_all(out, "\\\\", "\\");
  return out;
}

std::optional<std::string> parse_ics_datetime(std::string_view value) {
  const std::optional<LocalTime> time = ics_local_time(value, LocalZone::current());
  if (!time) return std::nullopt;
  return minutes_text(*time);
}

std::optional<std::string> date_key(std::string_view value) { return day_key(value, LocalZone::current()); }

void exdate_keys(std::string_view value, std::vector<std::string>& keys) {
  // The empty name part holds no TZID, so this book is not asked for a zone; it is there because
  // day_keys takes one.
  ZoneBook none{FileZones{}};
  day_keys(value, {}, none, LocalZone::current(), keys);
}

std::optional<std::string> partstat_param(std::string_view name_part) {
  const auto value = find_param(name_part, "PARTSTAT");
  // An absent parameter gives nullopt, not an empty string; read_event_property turns it into an
  // empty one for attendees.
  if (!value) return std::nullopt;
  return text::ascii_upper(*value);
}


}  // namespace quorvel::ical
