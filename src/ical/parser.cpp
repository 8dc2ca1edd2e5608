#include "ical/parser.hpp"

#include <array>
#include <utility>

#include "datetime/local_zone.hpp"
#include "ical/meeting_link.hpp"
#include "ical/time_zones.hpp"
#include "text/text.hpp"

namespace quorvel::ical {

namespace {

using datetime::LocalTime;
using datetime::LocalZone;
using datetime::UtcTime;

// Calls `fn` with every piece of `text` between the separators, empty pieces included.
template <typename Fn>
void for_each_piece(std::string_view text, char separator, Fn&& fn) {
  while (true) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) {
      fn(text);
      return;
    }
    fn(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
}

// The value of the first parameter named `key` (any letter case) in a name part, quotes removed.
std::optional<std::string_view> find_param(std::string_view name_part, std::string_view key) {
  const std::size_t semi = name_part.find(';');
  if (semi == std::string_view::npos) return std::nullopt;
  std::optional<std::string_view> found;
  for_each_piece(name_part.substr(semi + 1), ';', [&](std::string_view piece) {
    if (found) return;
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos || !text::iequals(piece.substr(0, eq), key)) return;
    found = text::strip_char(piece.substr(eq + 1), '"');
  });
  return found;
}

std::string clean_address(std::string_view value) {
  value = text::trim(value);
  while (value.starts_with("mailto:")) value.remove_prefix(7);
  while (value.starts_with("MAILTO:")) value.remove_prefix(7);
  return text::unicode_lower(value);
}

// The wall time a DATE or DATE-TIME value writes, before any zone is applied.
std::optional<LocalTime> ics_wall_time(std::string_view value) {
  if (value.size() < 8) return std::nullopt;
  if (value.size() >= 15 && value[8] == 'T') {
    const auto wall = datetime::parse_basic_date_time(value.substr(0, 15));
    if (!wall) return std::nullopt;
    return datetime::to_local_time(*wall);
  }
  const auto day = datetime::parse_basic_day(value.substr(0, 8));
  if (!day) return std::nullopt;
  return datetime::to_local_time(*day * datetime::kMsPerDay);
}

// A DATE or DATE-TIME value as local time; a UTC value is converted, any other keeps its wall time.
std::optional<LocalTime> ics_local_time(std::string_view value, const LocalZone& local) {
  value = text::trim(value);
  const std::optional<LocalTime> wall = ics_wall_time(value);
  if (wall && value.size() >= 15 && value[8] == 'T' && value.back() == 'Z')
    return local.to_local(UtcTime{wall->time_since_epoch()});
  return wall;
}

std::string minutes_text(LocalTime time) { return datetime::format_minute_time(datetime::to_local_ms(time)); }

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

// The event being read, with the values that only its finishing uses.
struct OpenEvent {
  MailEvent event;
  std::string_view dtstart_name;
  std::string_view dtstart_value;
  bool has_dtstart = false;
  std::string_view url;
  std::string description;
  std::string_view status;
  int depth = 0;
};

// A value as local time of the machine: UTC values converted, and the date-times of a property with a
// TZID parameter turned from that zone into local time (kept as written when the zone is unknown).
std::optional<LocalTime> zoned_local_time(std::string_view value, std::string_view name_part, const FileZones& zones,
                                          const LocalZone& local) {
  const std::optional<LocalTime> time = ics_local_time(value, local);
  if (!time) return time;
  const std::string_view v = text::trim(value);
  if (v.size() < 15 || v[8] != 'T' || v.ends_with('Z')) return time;
  const auto tzid = find_param(name_part, "TZID");
  if (!tzid) return time;
  return zone_to_local(*time, *tzid, zones, local);
}

std::string day_text(LocalTime time) {
  std::string key = minutes_text(time);
  key.resize(10);
  return key;
}

std::optional<std::string> day_key(std::string_view value, const LocalZone& local) {
  const std::optional<LocalTime> time = ics_local_time(value, local);
  if (!time) return std::nullopt;
  return day_text(*time);
}

// The local day of each comma-separated piece of a property's value; unreadable pieces are skipped.
void day_keys(std::string_view value, std::string_view name_part, const FileZones& zones, const LocalZone& local,
              std::vector<std::string>& keys) {
  for_each_piece(value, ',', [&](std::string_view piece) {
    if (const auto time = zoned_local_time(piece, name_part, zones, local)) keys.push_back(day_text(*time));
  });
}

std::optional<RecurrenceDto> rrule(std::string_view value, const LocalZone& local) {
  RecurrenceDto rule{"", 1, {}, "never", "", 0};
  bool ok = true;
  for_each_piece(text::trim(value), ';', [&](std::string_view part) {
    if (!ok) return;
    const std::size_t eq = part.find('=');
    if (eq == std::string_view::npos) {
      ok = false;
      return;
    }
    const std::string_view key = part.substr(0, eq);
    const std::string_view v = part.substr(eq + 1);
    long long n = 0;
    if (text::iequals(key, "FREQ")) {
      if (text::iequals(v, "DAILY")) rule.freq = "daily";
      else if (text::iequals(v, "WEEKLY")) rule.freq = "weekly";
      else if (text::iequals(v, "MONTHLY")) rule.freq = "monthly";
      else ok = false;
    } else if (text::iequals(key, "INTERVAL")) {
      rule.interval = text::parse_i64(v, n) ? n : 1;
    } else if (text::iequals(key, "COUNT")) {
      rule.end = "count";
      rule.count = text::parse_i64(v, n) ? n : 1;
    } else if (text::iequals(key, "UNTIL")) {
      rule.end = "until";
      if (auto day = day_key(v, local)) rule.until = std::move(*day);
      else ok = false;
    } else if (text::iequals(key, "BYDAY")) {
      for_each_piece(v, ',', [&](std::string_view item) {
        if (const auto day = weekday_code(item)) rule.weekdays.push_back(*day);
        else ok = false;
      });
    }
  });
  if (!ok || rule.freq.empty()) return std::nullopt;
  if (rule.freq == "monthly" && !rule.weekdays.empty()) return std::nullopt;
  return rule;
}

void read_event_property(OpenEvent& open, const PropertyLine& p, const FileZones& zones, const LocalZone& local) {
  MailEvent& e = open.event;
  const std::string_view name = p.name;
  switch (name.size()) {
    case 3:
      if (text::iequals(name, "UID")) e.uid = text::trim(p.value);
      else if (text::iequals(name, "URL")) open.url = p.value;
      return;
    case 5:
      if (text::iequals(name, "RRULE")) e.recurrence = rrule(p.value, local);
      return;
    case 6:
      if (text::iequals(name, "EXDATE")) day_keys(p.value, p.name_part, zones, local, e.exdates);
      else if (text::iequals(name, "STATUS")) open.status = text::trim(p.value);
      return;
    case 7:
      if (text::iequals(name, "SUMMARY")) {
        e.subject = text::trim(ics_unescape(p.value));
      } else if (text::iequals(name, "DTSTART")) {
        open.dtstart_name = p.name_part;
        open.dtstart_value = p.value;
        open.has_dtstart = true;
      }
      return;
    case 8:
      if (text::iequals(name, "LOCATION")) e.location = text::trim(ics_unescape(p.value));
      else if (text::iequals(name, "SEQUENCE")) {
        long long n = 0;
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

void finish_event(OpenEvent& open, std::string_view method, const FileZones& zones, const LocalZone& local,
                  std::vector<MailEvent>& out) {
  MailEvent& e = open.event;
  if (!open.has_dtstart) return;
  const std::optional<LocalTime> start = zoned_local_time(open.dtstart_value, open.dtstart_name, zones, local);
  if (!start) return;
  e.start = minutes_text(*start);

  // The weekdays of a rule are days of the start's own zone: they move with the start's day.
  if (e.recurrence && !e.recurrence->weekdays.empty()) {
    const auto wall = ics_wall_time(text::trim(open.dtstart_value));
    const std::int64_t moved = wall ? (date::floor<date::days>(*start) - date::floor<date::days>(*wall)).count() : 0;
    if (moved != 0) {
      for (std::uint32_t& day : e.recurrence->weekdays)
        day = static_cast<std::uint32_t>(((static_cast<std::int64_t>(day % 7) + moved) % 7 + 7) % 7);
    }
  }

  std::string joined;
  joined.reserve(open.url.size() + e.location.size() + open.description.size() + 2);
  joined.append(open.url).append(" ").append(e.location).append(" ").append(open.description);
  e.link = find_meeting_link(joined).value_or("");

  e.cancelled = method == "CANCEL" || text::iequals(open.status, "CANCELLED");
  e.method = method;
  if (e.subject.empty()) e.subject = "Reunión";
  if (e.uid.empty()) return;
  out.push_back(std::move(e));
}

}  // namespace

UnfoldedLines unfold_lines(std::string_view text) {
  UnfoldedLines out;
  out.buffer.reserve(text.size());  // never outgrown: the logical lines are never longer than the text
  std::vector<std::size_t> starts;
  std::size_t pos = 0;
  while (true) {
    const std::size_t lf = text.find('\n', pos);
    const bool last = lf == std::string_view::npos;
    std::string_view line = text.substr(pos, (last ? text.size() : lf) - pos);
    if (!last && line.ends_with('\r')) line.remove_suffix(1);
    if (!starts.empty() && !line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      out.buffer.append(line.substr(1));
    } else {
      while (line.ends_with('\r')) line.remove_suffix(1);
      starts.push_back(out.buffer.size());
      out.buffer.append(line);
    }
    if (last) break;
    pos = lf + 1;
  }
  out.lines.reserve(starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : out.buffer.size();
    out.lines.emplace_back(out.buffer.data() + starts[i], end - starts[i]);
  }
  return out;
}

std::optional<PropertyLine> split_property(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view name_part = line.substr(0, colon);
  return PropertyLine{name_part.substr(0, name_part.find(';')), name_part, line.substr(colon + 1)};
}

std::vector<MailEvent> parse_ics(std::string_view text, std::string_view account_id) {
  const UnfoldedLines unfolded = unfold_lines(text);
  const FileZones zones = collect_file_zones(unfolded.lines);
  // One look-up of the machine's zone serves every conversion of this text.
  const LocalZone local = LocalZone::current();

  std::vector<MailEvent> out;
  std::optional<OpenEvent> open;
  std::string method;
  for (const std::string_view raw : unfolded.lines) {
    const std::string_view line = text::trim(raw);
    if (text::iequals(line, "END:VEVENT")) {
      if (open) finish_event(*open, method, zones, local, out);
      open.reset();
      continue;
    }
    if (text::iequals(line, "BEGIN:VEVENT")) {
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
        if (open->depth > 0) --open->depth;
        continue;
      }
      if (open->depth > 0) continue;
      if (const auto property = split_property(line)) read_event_property(*open, *property, zones, local);
      continue;
    }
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
  day_keys(value, {}, {}, LocalZone::current(), keys);
}

std::optional<std::string> partstat_param(std::string_view name_part) {
  const auto value = find_param(name_part, "PARTSTAT");
  if (!value) return std::nullopt;
  return text::ascii_upper(*value);
}

std::optional<RecurrenceDto> parse_rrule(std::string_view value) { return rrule(value, LocalZone::current()); }

}  // namespace quorvel::ical
