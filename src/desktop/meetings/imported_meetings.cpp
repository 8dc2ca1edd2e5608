#include "desktop/meetings/imported_meetings.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "ical/meeting_link.hpp"
#include "ical/parser.hpp"
#include "text/text.hpp"

namespace quorvel::meetings {

namespace {

// Calls `fn` with each logical line of the text, in order, until it returns false. Lines are cut at
// line feeds (one carriage return before each is dropped with it); a non-empty line that begins with
// a space or a tab continues the one before it, with all its leading white space removed. Only the
// line being joined is held apart from the text.
template <typename Fn>
void for_each_unfolded_line(std::string_view text, Fn&& fn) {
  std::string line;
  bool have_line = false;
  std::size_t pos = 0;
  while (true) {
    const std::size_t lf = text.find('\n', pos);
    const bool last = lf == std::string_view::npos;
    std::string_view piece = text.substr(pos, (last ? text.size() : lf) - pos);
    if (!last && piece.ends_with('\r')) piece.remove_suffix(1);
    if (have_line && !piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) {
      std::size_t skip = 0;
      while (skip < piece.size()) {
        const std::size_t n = text::space_length_at(piece, skip);
        if (n == 0) break;
        skip += n;
      }
      line.append(piece.substr(skip));
    } else {
      if (have_line && !fn(std::string_view(line))) return;
      line.assign(piece);
      have_line = true;
    }
    if (last) break;
    pos = lf + 1;
  }
  if (have_line) fn(std::string_view(line));
}

}  // namespace

std::optional<MeetingDto> read_ics_meeting(std::string_view text) {
  std::string uid, url, summary, dtstart, location, description;
  bool in_event = false;
  for_each_unfolded_line(text, [&](std::string_view raw) {
    const std::string_view line = text::trim(raw);
    if (text::iequals(line, "END:VEVENT")) return false;
    if (!in_event) {
      in_event = text::iequals(line, "BEGIN:VEVENT");
      return true;
    }
    const auto p = ical::split_property(line);
    if (!p) return true;
    if (text::iequals(p->name, "UID")) uid = p->value;
    else if (text::iequals(p->name, "URL")) url = p->value;
    else if (text::iequals(p->name, "SUMMARY")) summary = ical::ics_unescape(p->value);
    else if (text::iequals(p->name, "DTSTART")) dtstart = p->value;
    else if (text::iequals(p->name, "LOCATION")) location = ical::ics_unescape(p->value);
    else if (text::iequals(p->name, "DESCRIPTION")) description = ical::ics_unescape(p->value);
    return true;
  });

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

void prune_old_meetings(std::vector<MeetingDto>& list, datetime::LocalMs cutoff) {
  std::erase_if(list, [&](const MeetingDto& m) {
    const auto start = datetime::parse_date_time(m.start);
    return start && *start < cutoff;
  });
}

}  // namespace quorvel::meetings
