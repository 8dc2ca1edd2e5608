#pragma once
// Meetings taken from iCalendar files dropped into the drop folder: reading one file's first event,
// adding new meetings to the imported list and pruning the old ones.
#include <optional>
#include <string_view>
#include <vector>

#include "datetime/date_time.hpp"
#include "records/records.hpp"

namespace quorvel::meetings {

// The meeting of the first VEVENT of a dropped file; absent when it has no readable DTSTART.
std::optional<MeetingDto> read_ics_meeting(std::string_view text);

// Appends each new meeting whose id the list does not hold yet, in order.
void add_new_meetings(std::vector<MeetingDto>& list, const std::vector<MeetingDto>& fresh);

// Removes, keeping the order of the rest, every meeting whose start reads and is before `cutoff`.
void prune_old_meetings(std::vector<MeetingDto>& list, datetime::LocalMs cutoff);

}  // namespace quorvel::meetings
