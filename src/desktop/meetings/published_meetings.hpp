#pragma once
// The list sent to the windows with "meetings:update": the Outlook meetings (while Outlook is on),
// then the imported ones, then the mail and cloud meetings, each list in its own order, keeping the
// first meeting of each text "{start}|{subject}"; written as a JSON array of the objects
// meeting_to_json writes.
#include <string>
#include <vector>

#include "desktop/meetings/meeting_occurrences.hpp"
#include "records/records.hpp"

namespace quorvel::meetings {

// The Outlook (none while it is off) and imported meetings the list keeps, as copies: what is taken
// while the reminder state is locked.
std::vector<MeetingDto> merge_front_meetings(const std::vector<MeetingDto>* outlook,
                                             const std::vector<MeetingDto>& imported);

// The whole list's JSON: `front` (as merge_front_meetings keeps it), then each mail meeting whose
// start and subject no meeting before it has, written straight from the compact list.
std::string published_meetings_json(const std::vector<MeetingDto>& front, const MeetingOccurrences& mail);

}  // namespace quorvel::meetings
