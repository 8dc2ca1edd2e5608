#pragma once
// A cursor over JSON text with the grammar pieces that the value parser and the record readers share.
//
// Every operation returns false on failure after recording the message and how many bytes the reader
// had looked at; error_text() turns that into "{message} at line {line} column {column}".
// "fail" positions count the bytes consumed so far; "fail_peek" also counts the byte just peeked at.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "records/json.hpp"

namespace quorvel::json::internal {

// Bytes that end the fast scan of a string: '"', '\\', control characters and non-ASCII bytes.
extern const bool kStringStop[256];

// The first byte at or after p that ends the fast scan of a string: sixteen bytes at a time where
// SSE2 is there, else eight.
inline const char* scan_plain(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), space = _mm_set1_epi8(0x20);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Compared as signed bytes, the non-ASCII ones are below 0x20 too.
    const __m128i stop =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), _mm_cmplt_epi8(v, space));
    if (const int mask = _mm_movemask_epi8(stop)) return p + std::countr_zero(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  while (end - p >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    std::uint64_t quote = w ^ (ones * '"'), backslash = w ^ (ones * '\\');
    // High bit set in each byte that is zero (quote, backslash), below 0x20, or non-ASCII; bytes
    // above the first such byte may be flagged wrongly, so only the lowest flag counts.
    std::uint64_t stop = ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) |
                         ((w - ones * 0x20) & ~w) | w;
    stop &= highs;
    if (stop) {
      if constexpr (std::endian::native == std::endian::little) return p + std::countr_zero(stop) / 8;
      else break;
    }
    p += 8;
  }
  while (p != end && !kStringStop[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

// Where the string whose text goes on at p ends: its closing quote, or the first byte that ends
// its reading with an error (a control character, the end of the text). Escapes are stepped over
// whole, without being checked.
inline const char* raw_string_end(const char* p, const char* end) {
  for (;;) {
    p = scan_plain(p, end);
    if (p == end || *p == '"') return p;
    const auto c = static_cast<unsigned char>(*p);
    if (c == '\\') p = end - p > 2 ? p + 2 : end;
    else if (c >= 0x80) ++p;
    else return p;
  }
}

class TextReader {
 public:
  explicit TextReader(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}
  // A reader of a value that stands `depth` levels deep in a larger text: the nesting limit counts
  // those levels too.
  TextReader(std::string_view text, int depth) : TextReader(text) { depth_ = depth; }

  // Skips whitespace and returns the next byte without consuming it, or -1 at the end.
  int peek_ws() {
    while (p_ != end_) {
      unsigned char c = static_cast<unsigned char>(*p_);
      if (c > ' ' || (c != ' ' && c != '\n' && c != '\t' && c != '\r')) return c;
      ++p_;
    }
    return -1;
  }
  void bump() { ++p_; }
  const char* position() const { return p_; }
  const char* end() const { return end_; }
  // Moves the cursor forward to p, a position inside the text.
  void move_to(const char* p) { p_ = p; }

  bool fail(std::string message);
  bool fail_peek(std::string message);
  const std::string& message() const { return message_; }
  // The message with " at line {line} column {column}".
  std::string error_text() const;

  // After the first letter was consumed: the rest of true, false or null.
  bool read_ident(std::string_view rest) {
    for (char expected : rest) {
      if (p_ == end_) return fail("EOF while parsing a value");
      if (*p_++ != expected) return fail("expected ident");
    }
    return true;
  }

  // At a peeked '-' or digit: reads a number. With classify false only the grammar is checked.
  bool read_number(Number& out, bool classify = true);

  // At a peeked '"': reads the string, escapes resolved, into out (replacing its content).
  bool read_string(std::string& out) {
    ++p_;
    if (p_ != end_ && *p_ == '"') {  // the empty text, common in records
      out.clear();
      ++p_;
      return true;
    }
    const char* start = p_;
    p_ = scan_plain(p_, end_);
    if (p_ != end_ && *p_ == '"') {
      out.assign(start, p_);
      ++p_;
      return true;
    }
    // Escapes or other than ASCII bytes: the raw text bounds the decoded one, so the string gets
    // its room once instead of growing with every run.
    out.reserve(static_cast<std::size_t>(raw_string_end(p_, end_) - start));
    out.assign(start, p_);
    return read_string_rest(out);
  }
  // At a peeked '"': checks a string without keeping it.
  bool skip_string();
  // At a peeked '"': checks a string as strictly as read_string does; only a string with escapes or
  // other than ASCII bytes passes through `scratch`.
  bool check_string(std::string& scratch) {
    const char* q = scan_plain(p_ + 1, end_);
    if (q != end_ && *q == '"') {
      p_ = q + 1;
      return true;
    }
    return read_string(scratch);
  }
  // At a peeked '"': a string without escapes is given as a view of the text; any other string is
  // read into `scratch`, which the view then shows.
  bool read_key(std::string_view& out, std::string& scratch) {
    const char* start = p_ + 1;
    const char* q = scan_plain(start, end_);
    if (q != end_ && *q == '"') {
      out = std::string_view(start, static_cast<std::size_t>(q - start));
      p_ = q + 1;
      return true;
    }
    if (!read_string(scratch)) return false;
    out = scratch;
    return true;
  }

  // At a peeked '[' or '{': counts one more level of nesting and consumes the bracket.
  bool enter() {
    if (++depth_ > kMaxDepth) return fail_peek("recursion limit exceeded");
    ++p_;
    return true;
  }
  void leave() { --depth_; }

  // Inside an array: has becomes false at a peeked ']' (left unconsumed).
  bool next_element(bool& first, bool& has) {
    // The common case: a comma right after the element before and the next one's first byte.
    if (!first && end_ - p_ >= 2 && p_[0] == ',' && static_cast<unsigned char>(p_[1]) > ' ' && p_[1] != ']') {
      ++p_;
      has = true;
      return true;
    }
    return next_element_spaced(first, has);
  }
  // After the elements that were wanted: consumes ']', refusing further elements.
  bool end_array();
  // Inside an object: has becomes false at a peeked '}' (left unconsumed); otherwise at a peeked '"'.
  bool next_key(bool& first, bool& has) {
    // The common case: a comma and the next key's quote right after the member before.
    if (!first && end_ - p_ >= 2 && p_[0] == ',' && p_[1] == '"') {
      ++p_;
      has = true;
      return true;
    }
    return next_key_spaced(first, has);
  }
  bool colon() {
    if (p_ != end_ && *p_ == ':') {
      ++p_;
      return true;
    }
    int c = peek_ws();
    if (c == ':') {
      ++p_;
      return true;
    }
    return fail_peek(c < 0 ? "EOF while parsing an object" : "expected `:`");
  }

  // Skips a value, checking its grammar and nesting but not what json::parse also checks: the
  // encoding of its strings and the range of its numbers. The record readers of files skip the
  // members they do not know this way.
  bool skip_value();
  // The value at the cursor is of the wrong type: reads it to describe it and fails with
  // "invalid type: {what}, expected {expected}".
  bool fail_invalid_type(std::string_view expected);
  // Nothing but whitespace may follow.
  bool finish() { return peek_ws() < 0 || fail_peek("trailing characters"); }

 private:
  bool read_string_rest(std::string& out);
  bool next_element_spaced(bool& first, bool& has);
  bool next_key_spaced(bool& first, bool& has);
  bool read_hex(std::uint32_t& out);

  const char* begin_;
  const char* p_;
  const char* end_;
  int depth_ = 0;
  std::size_t error_at_ = 0;
  std::string message_;
};

// Checks the value at the cursor exactly as json::parse checks it, with its errors, and keeps
// nothing (only a string with escapes or non-ASCII bytes passes through `scratch`).
bool check_value(TextReader& in, std::string& scratch);

}  // namespace quorvel::json::internal
