#pragma once
// Meetings taken from iCalendar files dropped into the drop folder: reading one file's events,
// adding new meetings to the imported list and pruning the old ones.
#include <optional>
#include <string_view>
#include <vector>

#include "datetime/date_time.hpp"
#include "records/records.hpp"

namespace quorvel::meetings {

// The meetings of a dropped file, read as the mail intake reads invitations: one for each event with a
// readable DTSTART that is not cancelled, at its first occurrence.
std::vector<MeetingDto> read_ics_meetings(std::string_view text);

// Appends each new meeting whose id the list does not hold yet, in order.
void add_new_meetings(std::vector<MeetingDto>& list, const std::vector<MeetingDto>& fresh);

// Removes, keeping the order of the rest, every meeting whose start reads and is before `cutoff`.
void prune_old_meetings(std::vector<MeetingDto>& list, datetime::LocalMs cutoff);

}  // namespace quorvel::meetings
