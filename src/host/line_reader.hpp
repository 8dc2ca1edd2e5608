#pragma once
// The lines of a file descriptor, read in large blocks: one system call per block, never one per
// character, so a line of many megabytes costs little more than its copy.
#include <cstddef>
#include <optional>
#include <string>

namespace quorvel::host {

class LineReader {
 public:
  explicit LineReader(int fd, std::size_t block = 1 << 16) : fd_(fd), block_(block == 0 ? 1 : block) {}

  // The next line without its line feed; a last line without one still counts. None at the end of
  // the input or on a read error.
  std::optional<std::string> next();

 private:
  int fd_;
  std::size_t block_;
  std::string buffer_;
  std::size_t start_ = 0;    // where the next line begins in buffer_
  std::size_t scanned_ = 0;  // bytes after start_ already known to hold no line feed
  bool ended_ = false;
};

}  // namespace quorvel::host
