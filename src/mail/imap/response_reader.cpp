/*
 * Assembles responses from bytes that arrive in any split. `feed` switches between line text and
 * literal bytes; end_line decides at each line feed whether a literal follows or the response is
 * complete, and end_literal returns to line text. Once a response is ready, `feed` takes nothing
 * until `take` is called, and after an error it takes nothing more at all.
 */
#include "mail/imap/response_reader.hpp"

#include <algorithm>
#include <limits>

namespace quorvel::mail::imap {

std::optional<std::uint64_t> announced_literal(std::string_view line, bool& too_big) {
  too_big = false;
  if (line.empty() || line.back() != '}') return std::nullopt;
  line.remove_suffix(1);
  if (!line.empty() && line.back() == '+') line.remove_suffix(1);
  const std::size_t open = line.rfind('{');
  if (open == std::string_view::npos) return std::nullopt;
  const std::string_view digits = line.substr(open + 1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so that n * 10 + d cannot wrap round to a small size that would
    // pass the cap.
    if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
      too_big = true;
      return std::nullopt;
    }
    n = n * 10 + d;
  }
  return n;
}

std::size_t ResponseReader::feed(std::string_view data) {
  std::size_t used = 0;
  while (used < data.size() && !ready_ && !error_) {
    const std::string_view rest = data.substr(used);
    if (in_literal_) {
      const std::size_t n = std::min(literal_left_, rest.size());
      if (sinking_ != nullptr) {
        sinking_->write(rest.substr(0, n));
      } else if (!dropping_) {
        current_.literals.back().append(rest.data(), n);
      }
      // Counted as the bytes arrive, whereas `hold` counted the whole literal at its announcement.
      if (!dropping_) literal_bytes_ += n;
      literal_left_ -= n;
      used += n;
      if (literal_left_ == 0) end_literal();
      continue;
    }
    const std::size_t nl = rest.find('\n');
    const std::size_t n = nl == std::string_view::npos ? rest.size() : nl;
    // The cap covers the text of all the response's lines together, and is tested before the piece
    // is appended.
    if (current_.text.size() + n > max_line_) {
      error_ = "response line too long";
      break;
    }
    if (!hold(n)) break;
    current_.text.append(rest.data(), n);
    used += n;
    if (nl != std::string_view::npos) {
      ++used;  // the line feed
      end_line();
    }
  }
  return used;
}

void ResponseReader::end_line() {
  // The carriage return may have come in an earlier `feed`, so it is removed only here. The size
  // test keeps back() off an empty text.
  if (current_.text.size() > line_start_ && current_.text.back() == '\r') current_.text.pop_back();
  const std::string_view line = std::string_view(current_.text).substr(line_start_);
  bool too_big = false;
  const auto size = announced_literal(line, too_big);
  if (too_big || (size && *size > max_literal_)) {
    error_ = "literal too large";
    return;
  }
  if (!size) {
    ready_ = true;
    return;
  }
  current_.literals.emplace_back();
  literal_left_ = static_cast<std::size_t>(*size);
  in_literal_ = true;
  // Asked before `hold`, so an unwanted literal uses up neither the response's cap nor the
  // reply's.
  if (sink_ != nullptr && !sink_->wanted(current_.text)) {
    current_.dropped.insert(current_.literals.size() - 1);
    dropping_ = true;
    if (literal_left_ == 0) end_literal();
    return;
  }
  if (!hold(*size)) return;
  const std::optional<std::uint32_t> handle = sink_ != nullptr ? sink_->open(current_.text, *size) : std::nullopt;
  if (handle) {
    current_.sunk.emplace(current_.literals.size() - 1, *handle);
    sinking_ = sink_;
  } else {
    current_.literals.back().reserve(static_cast<std::size_t>(*size));
  }
  // A {0} literal has no bytes to wait for, so it is closed at once.
  if (literal_left_ == 0) end_literal();
}

bool ResponseReader::hold(std::uint64_t bytes) {
  if (response_held_ + bytes > max_response_) {
    error_ = "respuesta del servidor de más de " + std::to_string(max_response_ >> 20) + " MiB";
    return false;
  }
  if (held_ + bytes > held_limit_) {
    // Names the limit as given, because held_limit_ also includes what was held before: with 100
    // MiB held, a limit of 20 is stored as 120.
    error_ = "respuesta del servidor de más de " + std::to_string(limit_given_ >> 20) + " MiB";
    return false;
  }
  response_held_ += bytes;
  held_ += bytes;
  return true;
}

// The replaced sink gets neither the remaining bytes nor `close`. A literal being kept in memory
// is not affected.
void ResponseReader::set_sink(LiteralSink* sink) {
  if (sinking_ != nullptr && sinking_ != sink) {
    sinking_ = nullptr;
    dropping_ = true;
  }
  sink_ = sink;
}

void ResponseReader::end_literal() {
  if (sinking_ != nullptr) sinking_->close();
  sinking_ = nullptr;
  dropping_ = false;
  in_literal_ = false;
  // Without this, an empty line after a literal would leave the old "{5}" at the end and announce
  // it again.
  line_start_ = current_.text.size();
}

// held_, its limit and literal_bytes_ carry on, as they span responses.
RawResponse ResponseReader::take() {
  RawResponse out = std::move(current_);
  current_ = RawResponse{};
  response_held_ = 0;
  line_start_ = 0;
  ready_ = false;
  return out;
}

}  // namespace quorvel::mail::imap
