/*
 * Streams message literals into temporary files and turns the wanted ones into archive copies by
 * renaming them. For each literal, open yields a handle, write and close fill and finish the file,
 * and then keep or discard settles its fate; what is not kept goes with the spool. Only one
 * literal is open at a time. Renaming does not make a copy durable, so flush_archive_copies has to
 * follow before the copies are relied on, and remove_stray_copies clears what earlier passes left
 * behind.
 */
#include "mail/intake/archive.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "mail/data_folder.hpp"
#include "mail/file_io.hpp"
#include "mail/imap/parser.hpp"

namespace quorvel::mail {
namespace {

constexpr std::size_t kSpoolBuffer = 64 * 1024;

// Carries on after short writes and signals. A write that takes nothing counts as a failure, so
// the loop cannot spin.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

ArchiveSpool::ArchiveSpool(const std::optional<std::filesystem::path>& data, const std::string& account,
                           const std::string& folder, std::uint32_t uid_validity)
    : uid_validity_(uid_validity) {
  if (data) {
    data_ = *data;
    dir_ = folder_archive_folder(*data, account, folder);
  }
}

// Files made ahead but not taken are removed afterwards, when the files_ member is destroyed.
ArchiveSpool::~ArchiveSpool() {
  if (fd_ >= 0) ::close(fd_);
  for (const auto& s : spooled_) {
    if (!s.kept) (void)::unlink(s.temporary.c_str());
  }
}

// A failure to create the folder resets dir_, so later calls give up at once and folder() reports
// none.
bool ArchiveSpool::ready() {
  if (!dir_) return false;
  if (!made_) {
    std::error_code ec;
    std::filesystem::create_directories(*dir_, ec);
    if (ec) {
      dir_.reset();
      return false;
    }
    // The folder's own entry (and its parents', up to the data folder) on the disk once a pass: the
    // batches' flushes take only the copies and the folder's entries.
    for (auto up = *dir_; up.has_parent_path() && up != data_; up = up.parent_path()) sync_folder(up.parent_path());
    made_ = true;
    // Starts a thread that creates files in the folder, so it has to come after the folder is
    // made.
    files_.emplace(*dir_, uid_validity_);
  }
  return true;
}

void ArchiveSpool::expect(const std::vector<std::uint32_t>& uids) {
  if (ready()) files_->prepare(uids);
}

std::filesystem::path ArchiveSpool::copy_path(std::uint32_t uid) const {
  return *dir_ / (std::to_string(uid_validity_) + "-" + std::to_string(uid) + ".eml");
}

std::optional<std::filesystem::path> ArchiveSpool::copy(std::uint32_t uid, std::string_view bytes) {
  if (!ready()) return std::nullopt;
  const auto target = copy_path(uid);
  auto temporary = target;
  temporary += ".tmp";
  if (!replace_file(target, temporary, bytes, false)) return std::nullopt;
  return target;
}

std::optional<std::uint32_t> ArchiveSpool::open(std::string_view text, std::uint64_t) {
  const auto literal = imap::body_literal_ahead(text);
  // ready() is tested last, so the folder is not created for text that announces no body literal.
  // No handle means the literal stays in the response.
  if (!literal || fd_ >= 0 || !ready()) return std::nullopt;
  // Without a UID the sequence number names the file: UIDVALIDITY 7 and message 12 give
  // "7-seq12.eml.tmp".
  auto temporary = literal->uid ? files_->path(*literal->uid)
                                : *dir_ / (std::to_string(uid_validity_) + "-seq" + std::to_string(literal->sequence) + ".eml.tmp");
  const int fd = literal->uid ? files_->take(*literal->uid)
                              : ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  fd_ = fd;
  write_failed_ = false;
  buffer_.clear();
  buffer_.reserve(kSpoolBuffer);
  spooled_.push_back({std::move(temporary), false, false});
  // The handle is an index into spooled_, whose entries are not erased, so it stays valid for the
  // spool's lifetime.
  return static_cast<std::uint32_t>(spooled_.size() - 1);
}

void ArchiveSpool::drain() {
  if (!write_failed_ && !write_all(fd_, buffer_)) write_failed_ = true;
  buffer_.clear();
}

void ArchiveSpool::write(std::string_view bytes) {
  if (fd_ < 0 || write_failed_) return;
  // Buffered bytes go out first to keep the order. With 60 KiB held, 10 KiB more would pass 64
  // KiB, so the 60 are written and the 10 buffered; a piece of 64 KiB or more skips the buffer.
  if (buffer_.size() + bytes.size() > kSpoolBuffer) drain();
  if (bytes.size() >= kSpoolBuffer) {
    if (!write_failed_ && !write_all(fd_, bytes)) write_failed_ = true;
    return;
  }
  buffer_.append(bytes);
}

void ArchiveSpool::close() {
  if (fd_ < 0) return;
  drain();
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  // The last entry is the open literal, as open refuses a second one. An error from close also
  // counts, since a write error may show only there.
  spooled_.back().whole = closed && !write_failed_;
}

std::optional<std::filesystem::path> ArchiveSpool::keep(std::uint32_t handle, std::uint32_t uid) {
  // Only a literal written whole can become a copy, and only once. If the rename fails it stays
  // unkept, so the destructor removes its file.
  if (handle >= spooled_.size() || !spooled_[handle].whole || spooled_[handle].kept || !dir_) return std::nullopt;
  Spooled& s = spooled_[handle];
  auto target = copy_path(uid);
  if (std::rename(s.temporary.c_str(), target.c_str()) != 0) return std::nullopt;
  s.kept = true;
  return target;
}

void ArchiveSpool::discard(std::uint32_t handle) {
  if (handle >= spooled_.size() || spooled_[handle].kept) return;
  (void)::unlink(spooled_[handle].temporary.c_str());
  // Makes a later keep of the same handle fail instead of renaming a file that is gone.
  spooled_[handle].whole = false;
}

// With "7-12.eml" stored, "7-13.eml" and "7-12.eml.tmp" are removed, while other extensions stay.
// It must not run while a spool is writing in the folder, whose temporary files it would take.
void remove_stray_copies(const std::filesystem::path& folder, const std::set<std::string>& stored) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return;
  // Collected first and removed after the walk, so that the folder does not change under the
  // iterator.
  std::vector<std::filesystem::path> stray;
  for (const auto& entry : it) {
    std::error_code e;
    if (!entry.is_regular_file(e) || e) continue;
    const auto& path = entry.path();
    const auto ext = path.extension();
    if (ext == ".tmp" || (ext == ".eml" && stored.count(path.filename().string()) == 0)) stray.push_back(path);
  }
  for (const auto& path : stray) std::filesystem::remove(path, ec);
}

bool flush_archive_copies(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& copies) {
  // The writing of every file is started first, so that the disk takes them all at once; then the
  // first flush that commits the file system's journal takes the metadata of all of them (and their
  // renames) along, and the others only wait for their own data.
  bool ok = true;
  std::vector<int> files;
  files.reserve(copies.size());
  for (const auto& copy : copies) {
    // A failed open is kept as -1, so the second loop counts it as a failure.
    files.push_back(::open(copy.c_str(), O_RDONLY | O_CLOEXEC));
    if (files.back() >= 0) (void)::sync_file_range(files.back(), 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  for (const int fd : files) {
    // The flush stands before ok in the condition, so one failure does not skip the flush of the
    // remaining files.
    ok = fd >= 0 && ::fdatasync(fd) == 0 && ok;
    if (fd >= 0) ::close(fd);
  }
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ok = fd >= 0 && ::fsync(fd) == 0 && ok;
  if (fd >= 0) ::close(fd);
  return ok;
}

}  // namespace quorvel::mail
