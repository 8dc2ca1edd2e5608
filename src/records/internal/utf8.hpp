/*
 * Converts between code points and UTF-8 bytes. The encoder appends to a string, while the decoder
 * steps through a view by an index that the validator drives until the end or the first malformed
 * sequence.
 */
#pragma once
// UTF-8 helpers of the JSON reader and of the error texts.
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel::json::internal {

// Does not check cp, so the caller must rule out surrogates and values above 0x10FFFF. For
// example, 0x20AC takes the three-byte branch and gives E2 82 AC.
inline void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes the code point at s[i] and advances i; returns false on a malformed sequence (overlong
// forms, surrogates and values above U+10FFFF included).
inline bool next_code_point(std::string_view s, std::size_t& i, std::uint32_t& cp) {
  // Requires i < s.size(). On failure i is unchanged, but cp may hold a partial value.
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) {
    cp = c;
    ++i;
    return true;
  }
  int n;
  std::uint32_t min;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 1, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 2, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 3, cp = c & 0x07, min = 0x10000;
  } else {
    return false;
  }
  // Must come before the loop, which reads n bytes past i without a bounds test.
  if (s.size() - i < static_cast<std::size_t>(n) + 1) return false;
  for (int k = 1; k <= n; ++k) {
    unsigned char t = b(i + k);
    if ((t & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (t & 0x3F);
  }
  // min catches overlong forms that the lead byte allows, such as E0 80 80, which decodes to 0.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  i += static_cast<std::size_t>(n) + 1;
  return true;
}

inline bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  std::uint32_t cp = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    if (!next_code_point(s, i, cp)) return false;
  }
  return true;
}

}  // namespace quorvel::json::internal
