#include "desktop/meetings/drop_folder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "desktop/app.hpp"
#include "ical/text.hpp"
#include "desktop/meetings/imported_meetings.hpp"
#include "desktop/paths.hpp"
#include "records/records_json.hpp"

namespace quorvel::meetings {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kSettleTime{2};
constexpr std::chrono::seconds kKeepPastMeetings{86400};

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

// Writes all of `text` to `path` and flushes it to the disk.
bool write_synced(const fs::path& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  while (ok && !text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else text.remove_prefix(static_cast<std::size_t>(n));
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  return ok;
}

// Sets an existing file that is not a list of meetings aside; false when it should be kept but
// could not be.
bool keep_unreadable_aside(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return !ec;
  const auto text = read_file(path);
  if (text && meeting_list_from_json(*text)) return true;
  fs::path aside = path;
  aside += ".unreadable";
  fs::rename(path, aside, ec);
  return !ec;
}

bool is_settling(const fs::path& path, fs::file_time_type now) {
  std::error_code ec;
  const fs::file_time_type modified = fs::last_write_time(path, ec);
  if (ec) return false;
  const auto age = now - modified;
  return age >= fs::file_time_type::duration::zero() && age < kSettleTime;
}

}  // namespace

bool save_imported_meetings(const fs::path& path, const std::vector<MeetingDto>& list) {
  if (!keep_unreadable_aside(path)) return false;
  fs::path tmp = path;
  tmp += ".tmp";
  std::error_code ec;
  if (!write_synced(tmp, meeting_list_to_json(list))) {
    fs::remove(tmp, ec);
    return false;
  }
  fs::rename(tmp, path, ec);
  if (ec) {
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

void import_ics_folder(desktop::App& app) {
  const auto inbox = desktop::outlook_inbox_path(app.platform);
  if (!inbox) return;

  std::vector<fs::path> dropped;
  std::error_code ec;
  for (fs::directory_iterator it(*inbox, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (ical::iequals(it->path().extension().string(), ".ICS") && !it->is_directory(kind)) dropped.push_back(it->path());
  }
  if (ec && dropped.empty()) return;

  const fs::file_time_type now = fs::file_time_type::clock::now();
  std::vector<MeetingDto> fresh;
  std::vector<fs::path> brought;  // the files of `fresh`, deleted once the list is saved
  for (const fs::path& file : dropped) {
    if (is_settling(file, now)) continue;
    const std::optional<std::string> text = read_file(file);
    std::optional<MeetingDto> meeting;
    if (text && ical::is_valid_utf8(*text)) meeting = read_ics_meeting(*text);
    if (meeting) {
      fresh.push_back(std::move(*meeting));
      brought.push_back(file);
    } else {
      fs::remove(file, ec);
    }
  }
  if (fresh.empty()) return;

  const auto cutoff = app.platform.local_now() - kKeepPastMeetings;
  const date::local_time<std::chrono::milliseconds> cutoff_ms{cutoff.time_since_epoch()};
  const auto path = desktop::imported_meetings_path(app.platform);
  bool saved = false;
  {
    auto state = app.reminder.lock();
    add_new_meetings(state->imported_meetings, fresh);
    prune_old_meetings(state->imported_meetings, cutoff_ms);
    if (path) saved = save_imported_meetings(*path, state->imported_meetings);
  }
  if (saved) {
    for (const fs::path& file : brought) fs::remove(file, ec);
  }
  if (app.steps.refresh_meetings) app.steps.refresh_meetings(app);
}

}  // namespace quorvel::meetings
