#pragma once
// The iCalendar drop folder: every event of each .ics file placed in <data>/outlook-inbox becomes an
// imported meeting, kept in <data>/imported-meetings.json, and the file is then deleted. A file that
// gives no meeting is moved, unread, into <data>/outlook-inbox/no-leidos with a line in the log.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string_view>
#include <string>
#include <vector>

#include "records/records.hpp"

namespace quorvel::desktop {
class App;
}

namespace quorvel::meetings {

// Larger dropped files are not read: they are set aside like unreadable ones.
constexpr std::size_t kMaxDroppedFileBytes = 16u << 20;
// The subfolder of the drop folder that unreadable files are moved into.
constexpr std::string_view kUnreadableFolder = "no-leidos";

// One dropped file as a pass saw it: the same file with the same size and time.
struct DroppedFile {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  auto operator<=>(const DroppedFile&) const = default;
};

// What the passes of one reminder loop remember between them: the files whose meetings are in the
// list in memory but could not be written to disk. Such a file is not read again while it stays
// the same; it is deleted once a later pass writes the list.
struct DropFolderMemory {
  std::map<DroppedFile, std::filesystem::path> unsaved;
};

// One pass over the drop folder, run by the reminder loop. Every failure is silent.
//  - Only regular files are read, never through a link, and at most kMaxDroppedFileBytes of them;
//    any other entry named *.ics but a folder (a FIFO, a device, a link) is deleted without being
//    opened, or left alone when it cannot be deleted.
//  - A file modified less than two seconds ago is left for the next pass, so that a file still
//    being written is not read half.
//  - A file that cannot be read as UTF-8 text, is too large, or gives no meeting is moved into
//    kUnreadableFolder (a number added to a name already there), with a log line saying why; when it
//    cannot be moved it stays, and the line says so.
//  - A file that gave a meeting is deleted only once the imported list holding it is on disk.
void import_ics_folder(desktop::App& app, DropFolderMemory& memory);

// The content of the regular file `path` names itself (not through a link), opened without
// blocking; none for any other entry and for a file of more than `cap` bytes.
std::optional<std::string> read_dropped_file(const std::filesystem::path& path, std::size_t cap);

// Writes the imported list to `path` through a temporary sibling renamed over it. An existing
// file that does not read as a list of meetings is first kept aside as "<path>.unreadable";
// when that cannot be done nothing is written. True when the list is on disk.
bool save_imported_meetings(const std::filesystem::path& path, const std::vector<MeetingDto>& list);

}  // namespace quorvel::meetings
