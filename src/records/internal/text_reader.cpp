/*
 * Reads JSON text through one cursor, p_, that moves between begin_ and end_ and is shared by the
 * number, string, array, object and skipping code. The inline fast paths of the class handle the
 * common shapes, and the functions here take over for escapes, non-ASCII bytes, whitespace and
 * errors. A failure records a byte offset and a message and returns false up through the callers;
 * error_text() later turns the offset into a line and column. Array and object loops call the
 * next_* step, read one value, and repeat until has is false, then consume the closing bracket
 * themselves.
 */
#include "records/internal/text_reader.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <system_error>

#include "records/internal/utf8.hpp"

namespace quorvel::json::internal {

namespace {
// Marks the same bytes that the SSE2 and eight-byte tests of scan_plain stop at. Its last loop,
// for the tail of the text, uses this table, so a change to one set must be made in all of them.
constexpr std::array<bool, 256> make_string_stop() {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = true;
  for (int c = 0x80; c < 0x100; ++c) t[c] = true;
  t['"'] = true;
  t['\\'] = true;
  return t;
}
constexpr std::array<bool, 256> kStop = make_string_stop();

// Takes an int so that the -1 which peek_ws returns at the end is simply not a digit.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// The macros expand to 256 constant elements, so the plain array is filled before any dynamic
// initialization runs. The extern declaration in the header is what gives this const array
// external linkage.
const bool kStringStop[256] = {
#define Q(i) kStop[i]
#define Q8(i) Q(i), Q(i + 1), Q(i + 2), Q(i + 3), Q(i + 4), Q(i + 5), Q(i + 6), Q(i + 7)
#define Q64(i) Q8(i), Q8(i + 8), Q8(i + 16), Q8(i + 24), Q8(i + 32), Q8(i + 40), Q8(i + 48), Q8(i + 56)
    Q64(0), Q64(64), Q64(128), Q64(192)
#undef Q64
#undef Q8
#undef Q
};

bool TextReader::fail(std::string message) {
  error_at_ = static_cast<std::size_t>(p_ - begin_);
  message_ = std::move(message);
  return false;
}

bool TextReader::fail_peek(std::string message) {
  // Capped at the text length, because at the end there is no peeked byte to count: with 5 bytes
  // and the cursor at 5 the offset is 5, not 6.
  error_at_ = std::min(static_cast<std::size_t>(p_ - begin_) + 1, static_cast<std::size_t>(end_ - begin_));
  message_ = std::move(message);
  return false;
}

std::string TextReader::error_text() const {
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < error_at_; ++i) {
    if (begin_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  std::string s = message_;
  s.append(" at line ").append(std::to_string(line));
  s.append(" column ").append(std::to_string(error_at_ - line_start));
  return s;
}

// Needs the cursor on an existing byte, since the first one is read without an end test. The
// grammar is checked by hand while the integer part is accumulated; only then is the Number chosen
// as unsigned, signed or floating.
bool TextReader::read_number(Number& out, bool classify) {
  const char* start = p_;
  bool negative = *p_ == '-';
  if (negative) {
    ++p_;
    if (p_ == end_) return fail("EOF while parsing a value");
  }
  // Integer part: one 0, or a digit 1-9 and more digits.
  char first = *p_++;
  std::uint64_t significand = 0;
  bool overflow = false;
  if (first == '0') {
    if (p_ != end_ && is_digit(*p_)) return fail_peek("invalid number");
  } else if (first >= '1' && first <= '9') {
    significand = static_cast<std::uint64_t>(first - '0');
    while (p_ != end_ && is_digit(*p_)) {
      auto digit = static_cast<std::uint64_t>(*p_ - '0');
      // Tests before multiplying. With 1844674407370955161 so far, a 5 still fits in 64 bits but a
      // 6 does not. The wrapped significand is never used afterwards, because overflow makes the
      // number a float.
      if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
      significand = significand * 10 + digit;
      ++p_;
    }
  } else {
    return fail("invalid number");
  }
  bool is_float = overflow;
  if (p_ != end_ && *p_ == '.') {
    is_float = true;
    ++p_;
    if (p_ == end_) return fail_peek("EOF while parsing a value");
    if (!is_digit(*p_)) return fail_peek("invalid number");
    while (p_ != end_ && is_digit(*p_)) ++p_;
  }
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
    is_float = true;
    ++p_;
    if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ == end_) return fail("EOF while parsing a value");
    if (!is_digit(*p_++)) return fail("invalid number");
    while (p_ != end_ && is_digit(*p_)) ++p_;
  }
  // Out-of-range numbers pass here and out stays untouched, as no conversion has been tried.
  if (!classify) return true;
  if (!is_float) {
    if (!negative) {
      out = Number::from_unsigned(significand);
      return true;
    }
    // The limit is 2^63, the magnitude of the lowest signed value. Negating in unsigned arithmetic
    // lets that value through without signed overflow.
    if (significand != 0 && significand <= std::uint64_t{1} << 63) {
      out = Number::from_signed(static_cast<std::int64_t>(0 - significand));
      return true;
    }
    // -0 and integers below the i64 range are floating values.
  }
  double d = 0;
  auto [ptr, ec] = std::from_chars(start, p_, d);
  if (ec == std::errc::result_out_of_range) {
    // Too large (infinite) fails; too small rounds to zero. Decide by where the first significant
    // digit stands relative to the decimal point, plus the exponent.
    long magnitude = 0;
    // The digits are walked again from the start, past the sign, because from_chars leaves d
    // unchanged when the result is out of range.
    const char* q = start + (negative ? 1 : 0);
    long int_digits = 0;
    long leading_zeros = 0;
    bool seen_nonzero = false;
    while (q != p_ && is_digit(*q)) {
      if (*q != '0' || seen_nonzero) {
        seen_nonzero = true;
        ++int_digits;
      }
      ++q;
    }
    if (q != p_ && *q == '.') {
      ++q;
      while (q != p_ && is_digit(*q)) {
        if (!seen_nonzero && *q == '0') ++leading_zeros;
        else seen_nonzero = true;
        ++q;
      }
    }
    long exponent = 0;
    if (q != p_ && (*q == 'e' || *q == 'E')) {
      ++q;
      bool neg_exp = *q == '-';
      if (*q == '+' || *q == '-') ++q;
      while (q != p_) {
        // Digits are ignored once the exponent reaches 100000, so it stays below a million and
        // cannot overflow however long its text is.
        if (exponent < 100000) exponent = exponent * 10 + (*q - '0');
        ++q;
      }
      if (neg_exp) exponent = -exponent;
    }
    // For 1e400 this is 1 + 400 = 401, too large. For 0.001e-400 it is -2 - 400 = -402, which
    // becomes zero with its sign kept.
    magnitude = (int_digits > 0 ? int_digits : -leading_zeros) + exponent;
    if (magnitude > 0) return fail("number out of range");
    d = negative ? -0.0 : 0.0;
  } else if (ec != std::errc() || ptr != p_) {
    return fail("invalid number");
  }
  out = Number::from_float(d);
  return true;
}

bool TextReader::read_hex(std::uint32_t& out) {
  if (end_ - p_ < 4) {
    // The cursor goes to the end so that the error offset counts the bytes of the cut-off escape.
    p_ = end_;
    return fail("EOF while parsing a string");
  }
  std::uint32_t v = 0;
  bool ok = true;
  for (int i = 0; i < 4; ++i) {
    int h = hex_digit(p_[i]);
    ok = ok && h >= 0;
    v = v * 16 + static_cast<std::uint32_t>(h < 0 ? 0 : h);
  }
  // All four bytes are consumed before the verdict, so a bad digit is reported after the whole
  // group, wherever it stands. out is written only on success.
  p_ += 4;
  if (!ok) return fail("invalid escape");
  out = v;
  return true;
}

// Continues a string whose plain beginning read_string has already put into out, so it appends and
// never clears. Each round copies a plain run, then handles the one byte that stopped the scan.
bool TextReader::read_string_rest(std::string& out) {
  bool non_ascii = false;
  for (;;) {
    const char* start = p_;
    p_ = scan_plain(p_, end_);
    out.append(start, p_);
    if (p_ == end_) return fail("EOF while parsing a string");
    auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      ++p_;
      // Checked once over the whole string, and only if raw non-ASCII bytes were copied: escapes
      // append well-formed sequences by themselves.
      if (non_ascii && !valid_utf8(out)) return fail("invalid unicode code point");
      return true;
    }
    if (c >= 0x80) {
      non_ascii = true;
      const char* run = p_;
      while (p_ != end_ && static_cast<unsigned char>(*p_) >= 0x80) ++p_;
      out.append(run, p_);
      continue;
    }
    if (c < 0x20) {
      ++p_;
      return fail("control character (\\u0000-\\u001F) found while parsing a string");
    }
    // A backslash escape.
    ++p_;
    if (p_ == end_) return fail("EOF while parsing a string");
    char e = *p_++;
    switch (e) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '/': out.push_back('/'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        std::uint32_t n = 0;
        if (!read_hex(n)) return false;
        if (n >= 0xDC00 && n <= 0xDFFF) return fail("lone leading surrogate in hex escape");
        if (n >= 0xD800 && n <= 0xDBFF) {
          for (char want : {'\\', 'u'}) {
            if (p_ == end_) return fail("EOF while parsing a string");
            if (*p_++ != want) return fail("unexpected end of hex escape");
          }
          std::uint32_t low = 0;
          if (!read_hex(low)) return false;
          if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
          n = 0x10000 + ((n - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, n);
        break;
      }
      default:
        return fail("invalid escape");
    }
  }
}

bool TextReader::skip_string() {
  ++p_;
  for (;;) {
    p_ = scan_plain(p_, end_);
    if (p_ == end_) return fail("EOF while parsing a string");
    auto c = static_cast<unsigned char>(*p_++);
    if (c == '"') return true;
    if (c >= 0x80) continue;
    if (c < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string");
    if (p_ == end_) return fail("EOF while parsing a string");
    char e = *p_++;
    switch (e) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
      case 'u': {
        std::uint32_t n = 0;
        if (!read_hex(n)) return false;
        break;
      }
      default:
        return fail("invalid escape");
    }
  }
}

bool TextReader::next_element_spaced(bool& first, bool& has) {
  int c = peek_ws();
  if (c < 0) return fail_peek("EOF while parsing a list");
  if (c == ']') {
    has = false;
    return true;
  }
  has = true;
  // The first element has no comma before it. Its first byte is not judged here; that is left to
  // whoever reads the value.
  if (first) {
    first = false;
    return true;
  }
  if (c != ',') return fail_peek("expected `,` or `]`");
  ++p_;
  c = peek_ws();
  if (c == ']') return fail_peek("trailing comma");
  if (c < 0) return fail_peek("EOF while parsing a value");
  return true;
}

bool TextReader::end_array() {
  int c = peek_ws();
  if (c == ']') {
    ++p_;
    return true;
  }
  if (c < 0) return fail_peek("EOF while parsing a list");
  if (c == ',') {
    ++p_;
    // Looks past the comma only to choose the message; both outcomes fail.
    return fail_peek(peek_ws() == ']' ? "trailing comma" : "trailing characters");
  }
  return fail_peek("trailing characters");
}

bool TextReader::next_key_spaced(bool& first, bool& has) {
  int c = peek_ws();
  if (c < 0) return fail_peek("EOF while parsing an object");
  if (c == '}') {
    has = false;
    return true;
  }
  has = true;
  if (first) {
    first = false;
    return c == '"' || fail_peek("key must be a string");
  }
  if (c != ',') return fail_peek("expected `,` or `}`");
  ++p_;
  c = peek_ws();
  if (c == '"') return true;
  if (c == '}') return fail_peek("trailing comma");
  if (c < 0) return fail_peek("EOF while parsing a value");
  return fail_peek("key must be a string");
}

// Recurses for nested values, with enter() bounding the depth. leave() runs only on success, so
// after a failure the depth is not restored.
bool TextReader::skip_value() {
  int c = peek_ws();
  switch (c) {
    case -1: return fail_peek("EOF while parsing a value");
    case 'n': ++p_; return read_ident("ull");
    case 't': ++p_; return read_ident("rue");
    case 'f': ++p_; return read_ident("alse");
    case '"': return skip_string();
    case '[': {
      if (!enter()) return false;
      bool first = true, has = false;
      for (;;) {
        if (!next_element(first, has)) return false;
        if (!has) break;
        if (!skip_value()) return false;
      }
      ++p_;
      leave();
      return true;
    }
    case '{': {
      if (!enter()) return false;
      bool first = true, has = false;
      for (;;) {
        if (!next_key(first, has)) return false;
        if (!has) break;
        // The order matters: next_key stops at the key's quote, which skip_string expects, and
        // each step starts where the one before left the cursor.
        if (!skip_string() || !colon() || !skip_value()) return false;
      }
      ++p_;
      leave();
      return true;
    }
    default:
      if (c == '-' || is_digit(c)) {
        Number unused;
        return read_number(unused, false);
      }
      return fail_peek("expected value");
  }
}

// Never returns true. Scalars are read in full first, so a syntax error inside one is reported
// instead of the type mismatch, and the offset falls after the scalar. For an array or object the
// bracket stays unconsumed and the contents are not looked at.
bool TextReader::fail_invalid_type(std::string_view expected) {
  int c = peek_ws();
  std::string what;
  switch (c) {
    case 'n':
      ++p_;
      if (!read_ident("ull")) return false;
      what = "null";
      break;
    case 't':
      ++p_;
      if (!read_ident("rue")) return false;
      what = "boolean `true`";
      break;
    case 'f':
      ++p_;
      if (!read_ident("alse")) return false;
      what = "boolean `false`";
      break;
    case '"': {
      std::string s;
      if (!read_string(s)) return false;
      what = describe_string(s);
      break;
    }
    case '[': what = "sequence"; break;
    case '{': what = "map"; break;
    default:
      if (c == '-' || is_digit(c)) {
        Number n;
        if (!read_number(n)) return false;
        what = describe_number(n);
        break;
      }
      return fail_peek(c < 0 ? "EOF while parsing a value" : "expected value");
  }
  std::string m = "invalid type: ";
  m.append(what).append(", expected ").append(expected);
  return fail(std::move(m));
}

}  // namespace quorvel::json::internal
