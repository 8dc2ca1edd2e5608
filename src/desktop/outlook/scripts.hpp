#pragma once
// The two Outlook scripts that PowerShell runs, as text, and their command lines. Pure: building
// them starts nothing.
//
// The meeting export prints the next three weeks of the default calendar as one JSON array of
// meetings; the calendar export saves the default calendar of every store with items as
// calendario-N.ics into a folder and prints {"accounts": [...], "calendars": [{store, path}...]},
// or the marker NO_OUTLOOK without Outlook.
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::outlook {

inline constexpr std::string_view kNoOutlookMarker = "NO_OUTLOOK";

// The meeting export script.
std::string meetings_script();
// powershell -NoProfile -NonInteractive -WindowStyle Hidden -Command <meetings_script()>
std::vector<std::string> meetings_command();

// `text` with each of the five characters PowerShell takes as a single quote (' ‘ ’ ‚ ‛) doubled,
// so that it stands for itself inside a single-quoted string.
std::string double_single_quotes(std::string_view text);

// The calendar export script writing into `folder` (a full path, quoted here).
std::string calendars_script(std::string_view folder);
// powershell -NoProfile -NonInteractive -Command <calendars_script(folder)>
std::vector<std::string> calendars_command(std::string_view folder);

}  // namespace quorvel::outlook
