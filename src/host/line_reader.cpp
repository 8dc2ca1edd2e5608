#include "host/line_reader.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace quorvel::host {

bool LineReader::fill() {
  // Drop what was handed out before the buffer grows, so it holds at most one line and one block.
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  const std::size_t old_size = buffer_.size();
  buffer_.resize(old_size + block_);
  ssize_t n = 0;
  do {
    n = ::read(fd_, buffer_.data() + old_size, block_);
  } while (n < 0 && errno == EINTR);
  buffer_.resize(old_size + (n > 0 ? static_cast<std::size_t>(n) : 0));
  if (n <= 0) ended_ = true;
  return n > 0;
}

std::optional<Line> LineReader::next() {
  while (true) {
    const char* begin = buffer_.data() + start_;
    const std::size_t available = buffer_.size() - start_;
    const void* lf = std::memchr(begin + scanned_, '\n', available - scanned_);
    const std::size_t length = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - begin) : available;
    if (cutting_) {
      // Past the bound: only the length grows, and the bytes go as soon as they are counted.
      cutting_->length += length;
      if (lf || ended_) {
        start_ += lf ? length + 1 : length;
        scanned_ = 0;
        return std::exchange(cutting_, std::nullopt);
      }
      buffer_.clear();
      start_ = scanned_ = 0;
      fill();
      continue;
    }
    if (length > max_line_) {
      cutting_ = Line{};
      scanned_ = 0;
      continue;
    }
    if (lf || (ended_ && available > 0)) {
      Line line{std::string(begin, length), length};
      start_ += lf ? length + 1 : length;
      scanned_ = 0;
      return line;
    }
    if (ended_) return std::nullopt;
    scanned_ = available;
    fill();
  }
}

}  // namespace quorvel::host
