#pragma once
// Cuts the server's byte stream into whole responses: a line, and when the line ends with a literal
// announcement "{n}" (or "{n+}"), exactly n bytes of literal followed by the rest of the response.
// A small state machine over the bytes it is fed; it does no I/O, so it can be fed any split of the
// stream (and fuzzed). It never holds more than the caps allow: a literal announced above
// `max_literal` or a response whose line text grows past `max_line` is an error before any of its
// bytes are kept, and so is a literal that would make the response (or the reply, see `limit_held`)
// hold more than its cap. A literal can go to a sink instead of the response (a file, as it
// arrives), so that a large message is never held in memory, or be read to nowhere when the sink
// does not want it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::mail::imap {

// Above the largest message a folder pass fetches whole (60 MiB).
inline constexpr std::size_t kMaxLiteral = 64u * 1024 * 1024;
// A SEARCH answer for a folder of more than a million messages fits.
inline constexpr std::size_t kMaxLineText = 16u * 1024 * 1024;
// What one response may hold in all (text and literals, in memory or in the sink): one literal at
// its cap beside a text at its cap.
inline constexpr std::uint64_t kMaxResponse = std::uint64_t{kMaxLiteral} + kMaxLineText;

// One whole response. `text` is its lines joined without their line breaks; every literal keeps its
// announcement "{n}" in `text`, and its bytes are the next element of `literals`. A literal that
// went to the sink is empty there, and `sunk` maps its index to the handle the sink gave it; one read
// to nowhere is empty too, and its index is in `dropped`.
struct RawResponse {
  std::string text;
  std::vector<std::string> literals;
  std::map<std::size_t, std::uint32_t> sunk;
  std::set<std::size_t> dropped;
};

// Takes the literals it asks for instead of the response. Asked at each announcement with the
// response's text so far (which ends with the announcement) and the literal's size; the bytes of a
// literal it took then come to `write` in order, and `close` ends it. A sink that cannot store
// them keeps that to itself: the reader goes on taking the stream's bytes either way. A literal the
// sink does not want (asked first) is read to nowhere: neither kept nor counted as held.
class LiteralSink {
 public:
  virtual ~LiteralSink() = default;
  virtual bool wanted(std::string_view) { return true; }
  virtual std::optional<std::uint32_t> open(std::string_view text, std::uint64_t size) = 0;
  virtual void write(std::string_view bytes) = 0;
  virtual void close() = 0;
};

class ResponseReader {
 public:
  explicit ResponseReader(std::size_t max_literal = kMaxLiteral, std::size_t max_line = kMaxLineText,
                          std::uint64_t max_response = kMaxResponse)
      : max_literal_(max_literal), max_line_(max_line), max_response_(max_response) {}

  // Takes bytes from the front of `data` and returns how many it took. It stops right after a
  // response is complete (take it with `take`) or at the first error; otherwise it takes everything.
  std::size_t feed(std::string_view data);

  bool ready() const { return ready_; }
  // The complete response; the reader then starts on the next one.
  RawResponse take();

  // Set once the stream cannot be read further; the reader takes no more bytes.
  const std::optional<std::string>& error() const { return error_; }

  // Offers the literals announced from now on to `sink` (none: keep them all). The sink is used
  // until it is replaced; the rest of a literal that was going to the one replaced is dropped.
  void set_sink(LiteralSink* sink);

  // From now on, the responses read may hold at most `bytes` more in all (until the next call); a
  // literal that would pass it is an error before any of its bytes are kept.
  void limit_held(std::uint64_t bytes) {
    held_limit_ = held_ + bytes;
    limit_given_ = bytes;
  }
  // Everything held so far (texts and literals not read to nowhere), and those literals' bytes as
  // they arrived, over the reader's life.
  std::uint64_t held() const { return held_; }
  std::uint64_t literal_bytes() const { return literal_bytes_; }

 private:
  // Called at the end of a line: starts a literal, or completes the response.
  void end_line();
  void end_literal();
  // Counts `bytes` as held by the response; false (the error set) when that passes a cap.
  bool hold(std::uint64_t bytes);

  std::size_t max_literal_;
  std::size_t max_line_;
  std::uint64_t max_response_;
  std::uint64_t held_ = 0;
  std::uint64_t held_limit_ = UINT64_MAX;
  std::uint64_t limit_given_ = UINT64_MAX;
  std::uint64_t response_held_ = 0;  // of the response being read
  std::uint64_t literal_bytes_ = 0;
  RawResponse current_;
  std::size_t line_start_ = 0;  // where the current line begins in current_.text
  std::size_t literal_left_ = 0;
  bool in_literal_ = false;
  LiteralSink* sink_ = nullptr;
  LiteralSink* sinking_ = nullptr;  // the sink taking the literal being read
  bool dropping_ = false;           // the literal being read lost its sink
  bool ready_ = false;
  std::optional<std::string> error_;
};

// The literal size announced at the end of `line` ("... {123}" or "... {123+}"), or none.
// Sets `too_big` when the digits are there but the number does not fit in 64 bits.
std::optional<std::uint64_t> announced_literal(std::string_view line, bool& too_big);

}  // namespace quorvel::mail::imap
