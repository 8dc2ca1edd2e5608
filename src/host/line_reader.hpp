#pragma once
// The lines of a file descriptor, read in large blocks: one system call per block, never one per
// character, so a line of many megabytes costs little more than its copy. A line longer than the
// bound is not kept, only its length is handed out: memory stays at the bound and one block whatever
// the input.
#include <cstddef>
#include <optional>
#include <string>

namespace quorvel::host {

struct Line {
  std::string text;        // the whole line; empty when it was longer than the bound
  std::size_t length = 0;  // the line's length, its line feed left out
  bool cut() const { return length > text.size(); }
};

class LineReader {
 public:
  static constexpr std::size_t kDefaultMaxLine = std::size_t{128} << 20;

  explicit LineReader(int fd, std::size_t block = 1 << 16, std::size_t max_line = kDefaultMaxLine)
      : fd_(fd), block_(block == 0 ? 1 : block), max_line_(max_line) {}

  // The next line without its line feed; a last line without one still counts. None at the end of
  // the input or on a read error.
  std::optional<Line> next();

 private:
  bool fill();  // reads one more block after what is buffered; false at the end of the input

  int fd_;
  std::size_t block_;
  std::size_t max_line_;
  std::string buffer_;
  std::size_t start_ = 0;    // where the next line begins in buffer_
  std::size_t scanned_ = 0;  // bytes after start_ already known to hold no line feed
  bool ended_ = false;
  std::optional<Line> cutting_;  // the line over the bound being skipped, once it passed the bound
};

}  // namespace quorvel::host
