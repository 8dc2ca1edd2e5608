#pragma once
// Text helpers for UTF-8 text from outside: Unicode white space and trimming, ASCII and Unicode case,
// UTF-8 validity and plain decimal numbers, by the same rules on every machine (no user locale).
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::text {

// Length in bytes of the UTF-8 white-space character (Unicode White_Space) that starts at
// text[pos], or 0 when the character there is not white space.
std::size_t space_length_at(std::string_view text, std::size_t pos);

// Length in bytes of the UTF-8 white-space character that ends right before text[end], or 0.
std::size_t space_length_before(std::string_view text, std::size_t end);

// Leading and trailing Unicode white space removed.
std::string_view trim(std::string_view text);

// Every leading and trailing repetition of `c` removed.
std::string_view strip_char(std::string_view text, char c);

inline char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_upper(std::string_view text);
std::string ascii_lower(std::string_view text);

// True when `text` equals `upper` (already upper-case ASCII) after ASCII upper-casing.
bool iequals(std::string_view text, std::string_view upper);
// True when `text` begins with `upper` after ASCII upper-casing.
bool istarts_with(std::string_view text, std::string_view upper);

// Full Unicode lower-casing of UTF-8 text (ASCII text takes a fast path).
std::string unicode_lower(std::string_view text);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// A signed 64-bit decimal number with an optional leading "+" or "-" and nothing else.
bool parse_i64(std::string_view text, long long& out);

}  // namespace quorvel::text
