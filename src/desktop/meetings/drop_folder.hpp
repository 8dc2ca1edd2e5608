#pragma once
// The iCalendar drop folder: every .ics file placed in <data>/outlook-inbox becomes an imported
// meeting, kept in <data>/imported-meetings.json, and the file is then deleted.
#include <filesystem>
#include <string_view>
#include <vector>

#include "records/records.hpp"

namespace quorvel::desktop {
class App;
}

namespace quorvel::meetings {

// One pass over the drop folder, run by the reminder loop. Every failure is silent.
//  - A file modified less than two seconds ago (by the file system's clock) is left for the next
//    pass, so that a file still being written is not read half.
//  - A file that cannot be read as UTF-8 text, or gives no meeting, is deleted at once.
//  - A file that gave a meeting is deleted only once the imported list holding it is on disk.
void import_ics_folder(desktop::App& app);

// Writes the imported list to `path` through a temporary sibling renamed over it. An existing
// file that does not read as a list of meetings is first kept aside as "<path>.unreadable";
// when that cannot be done nothing is written. True when the list is on disk.
bool save_imported_meetings(const std::filesystem::path& path, const std::vector<MeetingDto>& list);

}  // namespace quorvel::meetings
