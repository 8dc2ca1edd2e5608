#include "desktop/meetings/drop_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#include "desktop/app.hpp"
#include "desktop/meetings/imported_meetings.hpp"
#include "desktop/paths.hpp"
#include "records/records_json.hpp"
#include "text/text.hpp"

namespace quorvel::meetings {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kSettleTime{2};
constexpr std::chrono::seconds kKeepPastMeetings{86400};

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now and tells whether that went well.
  bool close() {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

DroppedFile identity_of(const struct stat& st) {
  return DroppedFile{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::int64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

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
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (fd.get() < 0) return false;
  bool ok = true;
  while (ok && !text.empty()) {
    const ssize_t n = ::write(fd.get(), text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else text.remove_prefix(static_cast<std::size_t>(n));
  }
  if (ok && ::fsync(fd.get()) != 0) ok = false;
  return fd.close() && ok;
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

bool is_settling(const DroppedFile& file, std::chrono::system_clock::time_point now) {
  const auto modified = std::chrono::system_clock::time_point{
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds{file.modified_ns})};
  const auto age = now - modified;
  return age >= std::chrono::system_clock::duration::zero() && age < kSettleTime;
}

// A dropped entry as the pass found it.
struct Entry {
  fs::path path;
  DroppedFile file;
};

// Deletes a file of a pass unless it changed since the pass read it.
void remove_if_unchanged(const Entry& entry) {
  struct stat st{};
  if (::lstat(entry.path.c_str(), &st) == 0 && identity_of(st) == entry.file) ::unlink(entry.path.c_str());
}

// Moves an unreadable file into the drop folder's kUnreadableFolder and says so in the log.
void set_aside(const Entry& entry, const fs::path& inbox, std::string_view why, std::ostream& log) {
  std::error_code ec;
  const fs::path aside_dir = inbox / kUnreadableFolder;
  fs::create_directory(aside_dir, ec);
  fs::path target = aside_dir / entry.path.filename();
  // A name already taken gets a number, so that no file set aside before is replaced.
  for (int n = 1; fs::exists(target, ec) && n < 1000; ++n)
    target = aside_dir / (entry.path.stem().string() + "-" + std::to_string(n) + entry.path.extension().string());
  fs::rename(entry.path, target, ec);
  if (ec) {
    log << "drop folder: " << entry.path.filename().string() << " left in place, unread (" << why
        << "), and it could not be moved aside: " << ec.message() << "\n";
    return;
  }
  log << "drop folder: " << entry.path.filename().string() << " moved to " << kUnreadableFolder << "/"
      << target.filename().string() << ", unread: " << why << "\n";
}

}  // namespace

std::optional<std::string> read_dropped_file(const fs::path& path, std::size_t cap) {
  struct stat named{};
  if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return std::nullopt;
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  struct stat opened{};
  if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev ||
      opened.st_ino != named.st_ino || static_cast<std::uint64_t>(opened.st_size) > cap)
    return std::nullopt;

  // One byte past the size shows a file that grew since fstat; a text past the cap is refused.
  std::string text(static_cast<std::size_t>(opened.st_size) + 1, '\0');
  std::size_t got = 0;
  while (true) {
    if (got == text.size()) {
      if (got > cap) return std::nullopt;
      text.resize(std::min(cap + 1, got + got / 2 + 4096));
    }
    const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > cap) return std::nullopt;
  text.resize(got);
  return text;
}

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

void import_ics_folder(desktop::App& app, DropFolderMemory& memory) {
  const auto inbox = desktop::outlook_inbox_path(app.platform);
  if (!inbox) return;

  std::vector<fs::path> dropped;
  std::error_code ec;
  for (fs::directory_iterator it(*inbox, ec), end; !ec && it != end; it.increment(ec)) {
    if (text::iequals(it->path().extension().string(), ".ICS")) dropped.push_back(it->path());
  }
  if (ec && dropped.empty()) return;

  const auto now = std::chrono::system_clock::now();
  std::vector<MeetingDto> fresh;
  std::vector<Entry> brought;  // the files of `fresh`, deleted once the list is saved
  for (const fs::path& path : dropped) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    const Entry entry{path, identity_of(st)};
    if (!S_ISREG(st.st_mode)) {
      // A FIFO, a device, a socket or a link: never opened; deleted, or left alone when it cannot be.
      ::unlink(path.c_str());
      continue;
    }
    if (is_settling(entry.file, now) || memory.unsaved.contains(entry.file)) continue;
    const std::optional<std::string> text = read_dropped_file(path, kMaxDroppedFileBytes);
    const char* why = nullptr;
    std::vector<MeetingDto> meetings;
    if (!text) why = "it could not be read or is larger than 16 MiB";
    else if (!text::is_valid_utf8(*text)) why = "it is not UTF-8 text";
    else if ((meetings = read_ics_meetings(*text)).empty()) why = "it holds no event with a readable start";
    if (why == nullptr) {
      for (MeetingDto& m : meetings) fresh.push_back(std::move(m));
      brought.push_back(entry);
    } else {
      set_aside(entry, *inbox, why, std::cerr);
    }
  }
  if (fresh.empty()) return;

  const auto cutoff = app.platform.local_now() - kKeepPastMeetings;
  const datetime::LocalMs cutoff_ms = cutoff.time_since_epoch().count();
  std::vector<MeetingDto> snapshot;
  {
    auto state = app.reminder.lock();
    add_new_meetings(state->imported_meetings, fresh);
    prune_old_meetings(state->imported_meetings, cutoff_ms);
    snapshot = state->imported_meetings;
  }
  // Written after the lock is released: the disk work never holds up the state's other users.
  const auto path = desktop::imported_meetings_path(app.platform);
  if (path && save_imported_meetings(*path, snapshot)) {
    for (const Entry& entry : brought) remove_if_unchanged(entry);
    for (const auto& [file, where] : memory.unsaved) remove_if_unchanged(Entry{where, file});
    memory.unsaved.clear();
  } else {
    for (const Entry& entry : brought) memory.unsaved.emplace(entry.file, entry.path);
  }
  if (app.steps.refresh_meetings) app.steps.refresh_meetings(app);
}

}  // namespace quorvel::meetings
