#include "host/line_reader.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvel::host {

std::optional<std::string> LineReader::next() {
  while (true) {
    const char* begin = buffer_.data() + start_;
    const std::size_t available = buffer_.size() - start_;
    if (const void* lf = std::memchr(begin + scanned_, '\n', available - scanned_)) {
      const std::size_t length = static_cast<const char*>(lf) - begin;
      std::string line(begin, length);
      start_ += length + 1;
      scanned_ = 0;
      return line;
    }
    scanned_ = available;
    if (ended_) {
      if (available == 0) return std::nullopt;
      std::string line(begin, available);
      buffer_.clear();
      start_ = scanned_ = 0;
      return line;
    }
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
  }
}

}  // namespace quorvel::host
