/*
 * Turns JSON text into a Value tree and back, and words values for error messages. One recursive
 * reader, compiled in a building and a checking form, pulls tokens from a TextReader that carries
 * the position, the nesting depth and the error. A false return passes straight up to the entry
 * point, which drops what was built. Entry points that take a whole text also call finish() after
 * the value. The writers only append to the caller's string, so nested values build one text in
 * place.
 */
#include "records/json.hpp"

#include <bit>
#include <charconv>
#include <cstring>
#include <cmath>
#include <cstdio>

#include <unicode/uchar.h>

#include "records/internal/array_bounds.hpp"
#include "records/internal/text_reader.hpp"
#include "records/internal/utf8.hpp"

namespace quorvel::json {

using internal::TextReader;

namespace {

// Reads one value into out; with kBuild false it only checks the text, exactly as strictly, and
// keeps nothing (each string passes through `scratch`).
template <bool kBuild>
bool read_value(TextReader& in, Value& out, std::string& scratch);

// Called with '[' only peeked. A failure returns without leave(), so the depth is not restored and
// the reader should not be used for another value.
template <bool kBuild>
bool read_array(TextReader& in, Value& out, std::string& scratch) {
  if (!in.enter()) return false;
  Array* items = kBuild ? &out.emplace<Array>() : nullptr;
  bool first = true, has = false;
  for (;;) {
    if (!in.next_element(first, has)) return false;
    if (!has) break;
    if constexpr (kBuild) {
      // The element is added as null and filled in place. Growing the vector moves the earlier
      // elements, since Value's move is noexcept.
      items->emplace_back();
      if (!read_value<true>(in, items->back(), scratch)) return false;
    } else if (!read_value<false>(in, out, scratch)) {
      return false;
    }
  }
  // next_element stops in front of ']', so it is consumed here.
  in.bump();
  in.leave();
  return true;
}

template <bool kBuild>
bool read_object(TextReader& in, Value& out, std::string& scratch) {
  if (!in.enter()) return false;
  Object* members = kBuild ? &out.emplace<Object>() : nullptr;
  std::string key;
  bool first = true, has = false;
  for (;;) {
    if (!in.next_key(first, has)) return false;
    if (!has) break;
    if (!(kBuild ? in.read_string(key) : in.check_string(scratch)) || !in.colon()) return false;
    // try_emplace takes the key's storage only when it inserts; either way key holds leftovers
    // that the next read_string must replace.
    if constexpr (kBuild) {
      // A repeated key keeps the last value.
      auto [it, added] = members->try_emplace(std::move(key));
      // Frees the earlier value before the new one is read: in {"a":[1],"a":2} the array is gone
      // before 2 is parsed.
      if (!added) it->second.emplace<std::nullptr_t>();
      if (!read_value<true>(in, it->second, scratch)) return false;
    } else if (!read_value<false>(in, out, scratch)) {
      return false;
    }
  }
  in.bump();
  in.leave();
  return true;
}

template <bool kBuild>
bool read_value(TextReader& in, Value& out, std::string& scratch) {
  // The character is only peeked: strings, numbers and containers see their own first character
  // again, while the three literals bump past it and match the rest.
  int c = in.peek_ws();
  switch (c) {
    case '"': return kBuild ? in.read_string(out.emplace<std::string>()) : in.check_string(scratch);
    case '[': return read_array<kBuild>(in, out, scratch);
    case '{': return read_object<kBuild>(in, out, scratch);
    // The value is set before the rest of the word is checked, so after a false return out may
    // hold true for a text like "trx".
    case 't': in.bump(); if (kBuild) out.emplace<bool>(true); return in.read_ident("rue");
    case 'f': in.bump(); if (kBuild) out.emplace<bool>(false); return in.read_ident("alse");
    case 'n': in.bump(); if (kBuild) out.emplace<std::nullptr_t>(); return in.read_ident("ull");
    case -1: return in.fail_peek("EOF while parsing a value");
    default:
      // A leading '+' or '.' is not a number start and ends in "expected value".
      if (c == '-' || (c >= '0' && c <= '9')) {
        Number n;
        if (!in.read_number(n)) return false;
        if (kBuild) out.emplace<Number>(n);
        return true;
      }
      return in.fail_peek("expected value");
  }
}

void append_unsigned(std::string& out, std::uint64_t v) {
  // The longest value has 20 digits. to_chars writes no terminator, so the length comes from
  // r.ptr.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_signed(std::string& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

constexpr char kHex[] = "0123456789abcdef";

// Whether a code point is shown as is in a description, by its Unicode general category: controls,
// format characters, surrogates, private-use and unassigned code points, and separators other than
// the plain space are escaped.
bool printable(std::uint32_t c) {
  // Answered first because the plain space belongs to U_SPACE_SEPARATOR, which is refused below.
  if (c == ' ') return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    default:
      return true;
  }
}

}  // namespace

// The values own their strings, so the result may outlive text.
Result<Value> parse(std::string_view text) {
  TextReader in(text);
  Result<Value> result{Value()};
  std::string scratch;
  if (!read_value<true>(in, *result, scratch) || !in.finish()) return make_error(in.error_text());
  return result;
}

// The kept lists are views into text, which must outlive the result. For {"a":1,"b":[2,{}]} the
// value is {"a":1}, and b is kept as "[2,{}]" with containers 1 and index 0.
Result<ListsKept> parse_keeping_lists(std::string_view text) {
  TextReader in(text);
  Result<ListsKept> result{ListsKept{}};
  ListsKept& out = *result;
  std::string scratch;
  // Any failure here is answered with parse's error: an array it only delimited may hold an error
  // that stands before the one it met.
  auto refuse = [&]() -> Result<ListsKept> {
    // In {"a":[tru],"b":} the first pass steps over the bad array and stops at b, while parse
    // stops at "tru". Starting over costs a second pass, but only for refused texts.
    Result<Value> strict = parse(text);
    if (!strict) return strict;
    return ListsKept{std::move(*strict), {}, {}};  // not reached: whatever parse reads, this reads too
  };
  // Without a top object nothing is skipped, so the reader's own error already is parse's and no
  // second pass is needed.
  if (in.peek_ws() != '{') {
    if (!read_value<true>(in, out.value, scratch) || !in.finish()) return make_error(in.error_text());
    return result;
  }
  // The steps of read_object, in the same order.
  if (!in.enter()) return refuse();
  Object& members = out.value.emplace<Object>();
  std::string key;
  bool first = true, has = false;
  for (;;) {
    if (!in.next_key(first, has)) return refuse();
    if (!has) break;
    if (!in.read_string(key) || !in.colon()) return refuse();
    // A repeated key keeps the last value, whichever form each one took.
    if (in.peek_ws() == '[') {
      // peek_ws has passed the whitespace, so start is the '[' itself; bounds.end is one past the
      // matching ']'.
      const char* start = in.position();
      const internal::ArrayBounds bounds = internal::find_array_end(start, in.end());
      if (bounds.end == nullptr) return refuse();
      in.move_to(bounds.end);
      const std::string_view list(start, static_cast<std::size_t>(bounds.end - start));
      // A key lives in members or in lists, not in both: {"a":1,"a":[2]} leaves a only in lists.
      members.erase(key);
      // The index is taken before the push below, so it names the new entry. With
      // {"a":[1],"a":[2]} lists holds index 1, and arrays still has both, because the replaced one
      // must be checked too.
      out.lists.insert_or_assign(key, KeptList{list, bounds.containers, out.arrays.size()});
      out.arrays.push_back(list);
      continue;
    }
    // The reverse case, {"a":[1],"a":2}: the list is dropped here, but its text stays in arrays.
    if (auto it = out.lists.find(key); it != out.lists.end()) out.lists.erase(it);
    auto [it, added] = members.try_emplace(std::move(key));
    if (!added) it->second.emplace<std::nullptr_t>();
    // Arrays deeper inside this value are built as usual; only direct members of the top object
    // are kept as text.
    if (!read_value<true>(in, it->second, scratch)) return refuse();
  }
  in.bump();
  in.leave();
  if (!in.finish()) return refuse();
  return result;
}

bool kept_list_well_formed(std::string_view list) {
  // Starting at depth 1 counts the enclosing object, so the nesting limit falls at the same place
  // as in parse.
  TextReader in(list, 1);
  std::string scratch;
  Value unused;
  return read_value<false>(in, unused, scratch) && in.finish();
}

// After a false return out may be partly filled.
bool parse_kept_list(std::string_view list, Value& out) {
  TextReader in(list, 1);
  std::string scratch;
  return read_value<true>(in, out, scratch) && in.finish();
}

namespace internal {
// Leaves the reader just after the value and does not call finish(), so the caller can go on with
// the surrounding text.
bool check_value(TextReader& in, std::string& scratch) {
  Value unused;
  return read_value<false>(in, unused, scratch);
}
}  // namespace internal

namespace {
// The first byte at or after p that needs an escape ('"', '\\' or a control character), eight bytes
// at a time; only the lowest flagged byte of a word counts (see scan_plain).
const char* scan_escape(const char* p, const char* end) {
  constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  while (end - p >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    // The xor turns a matching byte into 0, and (x - 1) & ~x then sets its high bit: '"' gives
    // 0xff, while 'A' gives 0x62 & 0x9c = 0. The third test flags bytes below 0x20, and ~w keeps
    // UTF-8 bytes from 0x80 up out of it. A borrow can falsely flag a byte above a real match,
    // never one below it.
    std::uint64_t quote = w ^ (ones * '"'), backslash = w ^ (ones * '\\');
    std::uint64_t stop = (((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) | ((w - ones * 0x20) & ~w)) & highs;
    // The flag is bit 7 of its byte: a match in the third byte sets bit 23, and 23 / 8 = 2.
    if (stop && std::endian::native == std::endian::little) return p + std::countr_zero(stop) / 8;
    // On other byte orders p stays at the start of this word and the byte loop finds the exact
    // place.
    if (stop) break;
    p += 8;
  }
  while (p != end) {
    auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == '"' || c == '\\') break;
    ++p;
  }
  return p;
}
}  // namespace

// s must not point into out, which may reallocate while s is still being read.
void write_string(std::string& out, std::string_view s) {
  const char* p = s.data();
  const char* end = p + s.size();
  const char* stop = scan_escape(p, end);
  if (stop == end) {
    // Nothing to escape: one copy with its quotes.
    std::size_t at = out.size();
    out.resize(at + s.size() + 2);
    char* d = out.data() + at;
    d[0] = '"';
    std::memcpy(d + 1, s.data(), s.size());
    d[s.size() + 1] = '"';
    return;
  }
  out.push_back('"');
  // Each round copies the plain run before stop in one piece, then writes one escape.
  while (stop != end) {
    out.append(p, stop);
    auto c = static_cast<unsigned char>(*stop);
    switch (c) {
      case '"': out.append("\\\"", 2); break;
      case '\\': out.append("\\\\", 2); break;
      case '\b': out.append("\\b", 2); break;
      case '\t': out.append("\\t", 2); break;
      case '\n': out.append("\\n", 2); break;
      case '\f': out.append("\\f", 2); break;
      case '\r': out.append("\\r", 2); break;
      default: {
        char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out.append(esc, 6);
      }
    }
    p = stop + 1;
    stop = scan_escape(p, end);
  }
  out.append(p, end);
  out.push_back('"');
}

// Needs a finite d, since the text of an infinity has no exponent to split at; write turns such
// values into null before calling.
void write_float(std::string& out, double d) {
  // Zero lies below the plain range and would come out as "0e0". It equals -0, so the sign is read
  // from its bit.
  if (d == 0) {
    out.append(std::signbit(d) ? "-0.0" : "0.0");
    return;
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  // buf holds [-]D[.DDD]e(+|-)XX: split it into digits and a decimal exponent.
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits.push_back(c);
  int exponent = 0;
  // from_chars refuses a leading '+', so it is skipped; a '-' is left for it to read.
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  if (negative) out.push_back('-');
  double magnitude = std::fabs(d);
  if (magnitude >= 1e-5 && magnitude < 1e16) {
    if (exponent >= 0) {
      // 1500 has digits "15" and exponent 3, so int_len is 4 and two zeros are added: "1500.0".
      // 12.5 has digits "125" and int_len 2: "12.5".
      auto int_len = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() <= int_len) {
        out.append(digits).append(int_len - digits.size(), '0').append(".0");
      } else {
        out.append(digits, 0, int_len).push_back('.');
        out.append(digits, int_len);
      }
    } else {
      // 0.00015 has digits "15" and exponent -4: three zeros follow the point.
      out.append("0.").append(static_cast<std::size_t>(-exponent - 1), '0').append(digits);
    }
    return;
  }
  out.push_back(digits[0]);
  if (digits.size() > 1) out.append(".").append(digits, 1);
  out.push_back('e');
  append_signed(out, exponent);
}

// Members come out in the map's key order, not in the order of the text they were read from.
void write(std::string& out, const Value& v) {
  switch (v.type()) {
    case Type::Null: out.append("null"); break;
    case Type::Bool: out.append(v.as_bool() ? "true" : "false"); break;
    case Type::Number: {
      const Number& n = v.as_number();
      if (n.is_unsigned()) append_unsigned(out, n.unsigned_value());
      else if (n.is_negative()) append_signed(out, n.negative_value());
      else if (std::isfinite(n.float_value())) write_float(out, n.float_value());
      else out.append("null");
      break;
    }
    case Type::String: write_string(out, v.as_string()); break;
    case Type::Array: {
      out.push_back('[');
      bool first = true;
      for (const Value& item : v.as_array()) {
        if (!first) out.push_back(',');
        first = false;
        write(out, item);
      }
      out.push_back(']');
      break;
    }
    case Type::Object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, item] : v.as_object()) {
        if (!first) out.push_back(',');
        first = false;
        write_string(out, key);
        out.push_back(':');
        write(out, item);
      }
      out.push_back('}');
      break;
    }
  }
}

std::string to_string(const Value& v) {
  std::string out;
  write(out, v);
  return out;
}

// A float keeps its ".0", so 5.0 and 5 read differently in a message.
std::string describe_number(const Number& n) {
  std::string s;
  if (n.is_float()) {
    s = "floating point `";
    write_float(s, n.float_value());
  } else {
    s = "integer `";
    if (n.is_unsigned()) append_unsigned(s, n.unsigned_value());
    else append_signed(s, n.negative_value());
  }
  s.push_back('`');
  return s;
}

std::string describe_string(std::string_view text) {
  std::string s = "string \"";
  std::size_t i = 0;
  while (i < text.size()) {
    // Remembers where the character began, so its original bytes can be copied without encoding it
    // again.
    std::size_t at = i;
    std::uint32_t c = 0;
    // Bytes that do not decode are taken one at a time, each as the code point of its own value,
    // so the loop still advances.
    if (!internal::next_code_point(text, i, c)) {
      c = static_cast<unsigned char>(text[i]);
      ++i;
    }
    switch (c) {
      case '"': s.append("\\\""); continue;
      case '\\': s.append("\\\\"); continue;
      case '\t': s.append("\\t"); continue;
      case '\r': s.append("\\r"); continue;
      case '\n': s.append("\\n"); continue;
      case 0: s.append("\\0"); continue;
      default: break;
    }
    if (printable(c)) {
      s.append(text, at, i - at);
      continue;
    }
    char buf[16];
    int n = std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
    s.append(buf, static_cast<std::size_t>(n));
  }
  s.push_back('"');
  return s;
}

// Containers are only named, so a message does not grow with their contents.
std::string describe(const Value& v) {
  switch (v.type()) {
    case Type::Null: return "null";
    case Type::Bool: return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Type::Number: return describe_number(v.as_number());
    case Type::String: return describe_string(v.as_string());
    case Type::Array: return "sequence";
    case Type::Object: return "map";
  }
  return {};
}

}  // namespace quorvel::json
