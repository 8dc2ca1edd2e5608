#pragma once
// The Outlook meeting export: the meetings of the next three weeks in Outlook's default calendar
// become the Outlook meeting list of ReminderState. Whatever goes wrong, the outcome is a list,
// empty in the worst case; one export runs at a time.
#include <vector>

#include "desktop/app.hpp"
#include "desktop/outlook/powershell.hpp"
#include "records/records.hpp"

namespace quorvel::outlook {

// The meetings a run printed: one JSON array of meetings, else none at all.
std::vector<MeetingDto> meetings_from_run(const Result<PowershellOutput>& run);

// Runs the export, stores its list and the time of the run, and sends the merged meeting list. An
// export started while another one runs does nothing. It does not look at the Outlook option: its
// callers do.
void export_outlook_calendar(desktop::App& app);

}  // namespace quorvel::outlook
