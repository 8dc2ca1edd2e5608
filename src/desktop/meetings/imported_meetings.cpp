#include "desktop/meetings/imported_meetings.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "ical/meeting_link.hpp"
#include "ical/parser.hpp"
#include "ical/text.hpp"

namespace quorvel::meetings {

namespace {

// Lines cut at line feeds; a non-empty line that begins with a space or a tab continues the one
// before it, with all its leading white space removed.
std::vector<std::string> unfold_dropped(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (true) {
    const std::size_t lf = text.find('\n', pos);
    const bool last = lf == std::string_view::npos;
    std::string_view line = text.substr(pos, (last ? text.size() : lf) - pos);
    if (!last && line.ends_with('\r')) line.remove_suffix(1);
    if (!lines.empty() && !line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      std::size_t skip = 0;
      while (skip < line.size()) {
        const std::size_t n = ical::space_length_at(line, skip);
        if (n == 0) break;
        skip += n;
      }
      lines.back().append(line.substr(skip));
    } else {
      lines.emplace_back(line);
    }
    if (last) break;
    pos = lf + 1;
  }
  return lines;
}

}  // namespace

std::optional<MeetingDto> read_ics_meeting(std::string_view text) {
  std::string uid, url, summary, dtstart, location, description;
  bool in_event = false;
  for (const std::string& raw : unfold_dropped(text)) {
    const std::string_view line = ical::trim(raw);
    if (ical::iequals(line, "END:VEVENT")) break;
    if (!in_event) {
      in_event = ical::iequals(line, "BEGIN:VEVENT");
      continue;
    }
    const auto p = ical::split_property(line);
    if (!p) continue;
    if (ical::iequals(p->name, "UID")) uid = p->value;
    else if (ical::iequals(p->name, "URL")) url = p->value;
    else if (ical::iequals(p->name, "SUMMARY")) summary = ical::ics_unescape(p->value);
    else if (ical::iequals(p->name, "DTSTART")) dtstart = p->value;
    else if (ical::iequals(p->name, "LOCATION")) location = ical::ics_unescape(p->value);
    else if (ical::iequals(p->name, "DESCRIPTION")) description = ical::ics_unescape(p->value);
  }

  const std::optional<std::string> start = ical::parse_ics_datetime(dtstart);
  if (!start) return std::nullopt;

  MeetingDto meeting;
  meeting.id = "ics:" + (uid.empty() ? summary + "-" + *start : uid) + "|" + *start;
  meeting.subject = summary.empty() ? "Reunión" : summary;
  meeting.start = *start;
  meeting.link = ical::find_meeting_link(url + " " + location + " " + description).value_or("");
  meeting.location = std::move(location);
  return meeting;
}

void add_new_meetings(std::vector<MeetingDto>& list, const std::vector<MeetingDto>& fresh) {
  std::unordered_set<std::string> ids;
  for (const MeetingDto& m : list) ids.insert(m.id);
  for (const MeetingDto& m : fresh) {
    if (ids.insert(m.id).second) list.push_back(m);
  }
}

void prune_old_meetings(std::vector<MeetingDto>& list, date::local_time<std::chrono::milliseconds> cutoff) {
  std::erase_if(list, [&](const MeetingDto& m) {
    const auto start = ical::parse_local_datetime(m.start);
    return start && *start < cutoff;
  });
}

}  // namespace quorvel::meetings
