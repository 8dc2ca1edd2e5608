/*
 * Turns the events of an iCalendar text into meetings with ids built from their content, so that
 * reading the same file again adds nothing, and drops meetings that are past.
 */
#include "desktop/meetings/imported_meetings.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "ical/parser.hpp"
#include "text/text.hpp"

namespace quorvel::meetings {

std::vector<MeetingDto> read_ics_meetings(std::string_view text) {
  std::vector<MeetingDto> out;
  for (MailEvent& e : ical::parse_ics(text, "", true)) {
    if (e.cancelled || e.start.empty()) continue;
    MeetingDto meeting;
    // Without a uid, the subject "Reunión" counts as empty in the id alone; the meeting still
    // shows it. The id is built before the moves below empty its parts.
    const std::string subject = e.subject == "Reunión" && e.uid.empty() ? "" : e.subject;
    meeting.id = "ics:" + (e.uid.empty() ? subject + "-" + e.start : e.uid) + "|" + e.start;
    meeting.subject = std::move(e.subject);
    meeting.start = std::move(e.start);
    meeting.link = std::move(e.link);
    meeting.location = std::move(e.location);
    out.push_back(std::move(meeting));
  }
  return out;
}

void add_new_meetings(std::vector<MeetingDto>& list, const std::vector<MeetingDto>& fresh) {
  std::unordered_set<std::string> ids;
  for (const MeetingDto& m : list) ids.insert(m.id);
  for (const MeetingDto& m : fresh) {
    // Also drops repeats within fresh, as each id is recorded on the way.
    if (ids.insert(m.id).second) list.push_back(m);
  }
}

void prune_old_meetings(std::vector<MeetingDto>& list, datetime::LocalMs cutoff) {
  std::erase_if(list, [&](const MeetingDto& m) {
    const auto start = datetime::parse_date_time(m.start);
    // A start that does not read keeps its meeting, as does one exactly at the cutoff.
    return start && *start < cutoff;
  });
}

}  // namespace quorvel::meetings
