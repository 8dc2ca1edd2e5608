/*
 * Measures white space, trims, changes case, checks UTF-8 and parses integers, working on bytes
 * and calling ICU only to lower-case text that holds non-ASCII bytes. The forward and backward
 * space functions share the same byte patterns, so trimming can walk inwards from both ends
 * without decoding characters. Nothing is kept between calls. The views returned by the trimming
 * functions point into the caller's text, which must outlive them.
 */
#include "text/text.hpp"

#include <unicode/ucasemap.h>
#include <unicode/utypes.h>

#include <charconv>
#include <memory>

namespace quorvel::text {

namespace {

// `pos` must be below text.size(). The cast matters because plain char may be signed, and 0xE2
// would then compare as a negative number.
unsigned char byte_at(std::string_view text, std::size_t pos) { return static_cast<unsigned char>(text[pos]); }

// The Unicode White_Space characters above U+007F, in UTF-8.
bool is_wide_space(unsigned char b0, unsigned char b1, unsigned char b2) {
  if (b0 == 0xE1) return b1 == 0x9A && b2 == 0x80;  // U+1680
  if (b0 == 0xE2) {
    if (b1 == 0x80) return b2 <= 0x8A || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF;  // U+2000-200A, 2028, 2029, 202F
    return b1 == 0x81 && b2 == 0x9F;                                               // U+205F
  }
  return b0 == 0xE3 && b1 == 0x80 && b2 == 0x80;  // U+3000
}

bool is_ascii_space(unsigned char b) { return b == ' ' || (b >= 0x09 && b <= 0x0D); }

}  // namespace

std::size_t space_length_at(std::string_view text, std::size_t pos) {
  const unsigned char b0 = byte_at(text, pos);
  if (b0 < 0x80) return is_ascii_space(b0) ? 1 : 0;
  if (b0 == 0xC2 && pos + 1 < text.size()) {
    const unsigned char b1 = byte_at(text, pos + 1);
    return (b1 == 0x85 || b1 == 0xA0) ? 2 : 0;  // U+0085, U+00A0
  }
  if (pos + 2 < text.size() && is_wide_space(b0, byte_at(text, pos + 1), byte_at(text, pos + 2))) return 3;
  return 0;
}

// `end` must be at least 1. The lead byte decides, not the last byte alone: C2 A0 is a space,
// while C3 A0 is a letter that merely ends in the same byte.
std::size_t space_length_before(std::string_view text, std::size_t end) {
  const unsigned char last = byte_at(text, end - 1);
  if (last < 0x80) return is_ascii_space(last) ? 1 : 0;
  if (end >= 2 && byte_at(text, end - 2) == 0xC2 && (last == 0x85 || last == 0xA0)) return 2;
  if (end >= 3 && is_wide_space(byte_at(text, end - 3), byte_at(text, end - 2), last)) return 3;
  return 0;
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t n = space_length_at(text, begin);
    if (n == 0) break;
    begin += n;
  }
  std::size_t end = text.size();
  // Stopping at `begin` gives an empty view for text that is all white space. For bytes 20 C2 A0
  // 61 0A, `begin` goes 0, 1, 3 and `end` goes 5, 4, leaving the single byte 61.
  while (end > begin) {
    const std::size_t n = space_length_before(text, end);
    if (n == 0) break;
    end -= n;
  }
  return text.substr(begin, end - begin);
}

std::string_view strip_char(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool iequals(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only `text` is folded, so a lower-case letter in `upper` can never match.
    if (ascii_upper(text[i]) != upper[i]) return false;
  }
  return true;
}

bool istarts_with(std::string_view text, std::string_view upper) {
  return text.size() >= upper.size() && iequals(text.substr(0, upper.size()), upper);
}

std::string unicode_lower(std::string_view text) {
  bool ascii = true;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) return ascii_lower(text);

  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status), &ucasemap_close);
  if (U_FAILURE(status)) return ascii_lower(text);
  // Lower-casing can lengthen text: U+023A takes two bytes and its lower-case form three. Twenty
  // of them need 60 bytes but get 56 here, so the second attempt is used.
  std::string out(text.size() + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    // ICU functions return at once when handed a failed status, so the overflow must be cleared
    // before the retry.
    status = U_ZERO_ERROR;
    const int32_t n = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                                           static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow `n` is the full length needed, so the second attempt fits exactly.
      out.assign(static_cast<std::size_t>(n), '\0');
      continue;
    }
    if (U_FAILURE(status)) break;
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  // After an ICU failure the ASCII letters are still lowered and other bytes stay as they were.
  return ascii_lower(text);
}

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const unsigned char b = byte_at(text, i);
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    // Narrowed for four lead bytes: E0 80 80 would be overlong, ED A0 80 is the surrogate U+D800,
    // F0 80 80 80 would be overlong, and F4 90 80 80 is U+110000.
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (b >= 0xC2 && b <= 0xDF) len = 2;
    else if (b == 0xE0) len = 3, lo = 0xA0;
    else if (b == 0xED) len = 3, hi = 0x9F;
    else if (b >= 0xE1 && b <= 0xEF) len = 3;
    else if (b == 0xF0) len = 4, lo = 0x90;
    else if (b >= 0xF1 && b <= 0xF3) len = 4;
    else if (b == 0xF4) len = 4, hi = 0x8F;
    else return false;
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (i + len > n) return false;
    const unsigned char second = byte_at(text, i + 1);
    if (second < lo || second > hi) return false;
    for (std::size_t k = 2; k < len; ++k) {
      const unsigned char c = byte_at(text, i + k);
      if (c < 0x80 || c > 0xBF) return false;
    }
    i += len;
  }
  return true;
}

bool parse_i64(std::string_view text, long long& out) {
  if (!text.empty() && text.front() == '+') {
    // from_chars takes "-" but not "+", so the plus is removed here; without the next check "+-5"
    // would pass as -5.
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) return false;
  }
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  // Requiring `ptr == end` refuses "12x", and `ec` refuses values outside 64 bits. `out` is
  // meaningful only when the result is true.
  return ec == std::errc() && ptr == end;
}

}  // namespace quorvel::text
