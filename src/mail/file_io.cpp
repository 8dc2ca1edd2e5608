/*
 * Reads whole files and replaces them by way of a temporary file. replace_file carries the first
 * errno through its steps, each of which runs only while no error is set, except that the
 * descriptor is closed in any case. It does not flush the folder entry the rename changes;
 * sync_folder does that separately.
 */
#include "mail/file_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace quorvel::mail {

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // An empty file sets the fail bit on text, not on in, so it still gives an empty string.
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

Result<void> replace_file(const std::filesystem::path& target, const std::filesystem::path& temporary,
                          std::string_view bytes, bool sync) {
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return make_error(std::strerror(errno));
  int error = 0;
  for (std::size_t at = 0; at < bytes.size() && error == 0;) {
    // write may take only part of the bytes; at moves on by what was taken.
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    else at += static_cast<std::size_t>(n);
  }
  // The flush comes before the rename, so that after a crash the target does not name contents
  // that never reached the disk.
  if (error == 0 && sync && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    (void)::unlink(temporary.c_str());
    return make_error(std::strerror(error));
  }
  return {};
}

void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace quorvel::mail
