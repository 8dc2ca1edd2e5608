/*
 * Turns the field tables of RecordInfo into readers and a writer. ValueReader fills a record from
 * a parsed json::Value, RecordTextReader fills it straight from JSON text, and write_value with
 * write_record appends JSON to a string. Each picks a branch by the member's type at compile time
 * and recurses through lists, maps, optionals and nested records. Both readers share the integer
 * rules and the texts for missing fields and short arrays, and mark the fields they met in a
 * 32-bit mask. After a failed read the target may be partly filled.
 */
#pragma once
// Generic reading and writing of the records from their field lists, for every field type:
// text (std::string), i64, u32, u16, u64 (written only), f64, bool, lists, maps of text to record,
// records and optional records. The same type rules serve the value form and the text form.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "records/internal/record_fields.hpp"
#include "records/internal/text_reader.hpp"
#include "records/json.hpp"

namespace quorvel::internal {

using json::internal::TextReader;

// These traits choose the branches in the readers and the writer. Maps match only when keyed by
// std::string, since JSON keys are text.
template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};
template <typename T>
struct IsMap : std::false_type {};
template <typename T>
struct IsMap<std::map<std::string, T>> : std::true_type {};
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename R>
constexpr std::size_t field_count = std::tuple_size_v<std::decay_t<decltype(RecordInfo<R>::fields)>>;

// Calls f(field, index) for each field in order while f returns true; returns whether all did.
template <typename R, typename F>
constexpr bool each_field(F&& f) {
  // The fold over && runs from left to right and stops at the first false, so i is each field's
  // declaration position and no later field is visited after a failure.
  return std::apply(
      [&](const auto&... fields) {
        std::size_t i = 0;
        return (f(fields, i++) && ...);
      },
      RecordInfo<R>::fields);
}

// Key equality, deciding most mismatches on the length and the first byte; keys are short, so the
// bytes are compared here rather than by a call.
inline bool same_key(std::string_view field, std::string_view key) {
  const std::size_t n = field.size();
  // The test for n == 0 comes before field[0], which an empty view does not have; an empty key
  // therefore matches nothing.
  if (n != key.size() || n == 0 || field[0] != key[0]) return false;
  for (std::size_t i = 1; i < n; ++i)
    if (field[i] != key[i]) return false;
  return true;
}

// Bit i is set when field i is required. For TaskDto these are bits 0, 2, 4 and 9, so the mask is
// 1 + 4 + 16 + 512 = 533.
template <typename R>
constexpr std::uint32_t required_mask() {
  std::uint32_t mask = 0;
  each_field<R>([&](const auto& f, std::size_t i) {
    if (f.required) mask |= std::uint32_t{1} << i;
    return true;
  });
  return mask;
}

// The fields' keys in byte order with their declaration positions, for walking a sorted object.
template <typename R>
constexpr auto make_sorted_keys() {
  std::array<std::pair<std::string_view, std::size_t>, std::tuple_size_v<std::decay_t<decltype(RecordInfo<R>::fields)>>>
      keys{};
  each_field<R>([&](const auto& f, std::size_t i) {
    keys[i] = {f.key, i};
    return true;
  });
  // Pairs sort by key first, and the position travels along: EmailCount declares email, count and
  // becomes (count, 1), (email, 0).
  std::sort(keys.begin(), keys.end());
  return keys;
}
template <typename R>
inline constexpr auto kSortedKeys = make_sorted_keys<R>();

// Byte-order comparison that settles most pairs on the first byte.
inline int compare_keys(std::string_view a, std::string_view b) {
  // The casts keep this in step with string_view::compare, which orders bytes as unsigned. With a
  // signed char, bytes from 0x80 up would sort before ASCII and the walk in
  // ValueReader::read_record would pass over keys.
  if (!a.empty() && !b.empty() && a[0] != b[0])
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]) ? -1 : 1;
  return a.compare(b);
}

// read_field<Reader, R>[i] reads field i of R from a source with reader.read(source, member).
template <typename Reader, typename Source, typename R, std::size_t I>
bool read_field_at(Reader& reader, const Source& source, R& out) {
  return reader.read(source, out.*(std::get<I>(RecordInfo<R>::fields).member));
}
// std::get needs an index known at compile time, while the key met in the input is known only at
// run time. The array bridges the two: entry i is the reader instantiated for field i.
template <typename Reader, typename Source, typename R, std::size_t... I>
constexpr auto make_field_readers(std::index_sequence<I...>) {
  return std::array<bool (*)(Reader&, const Source&, R&), sizeof...(I)>{&read_field_at<Reader, Source, R, I>...};
}

// The fields' keys in declaration order.
template <typename R>
constexpr auto make_field_keys() {
  std::array<std::string_view, field_count<R>> keys{};
  each_field<R>([&](const auto& f, std::size_t i) {
    keys[i] = f.key;
    return true;
  });
  return keys;
}
template <typename R>
inline constexpr auto kFieldKeys = make_field_keys<R>();

// The index of the field named key (field_count<R> for none), trying `hint` first: members mostly
// come in the fields' order.
template <typename R>
std::size_t find_field(std::string_view key, std::size_t hint) {
  const auto& keys = kFieldKeys<R>;
  // The hint is one past the last field once that field was read, so it is checked against the
  // size first.
  if (hint < keys.size() && same_key(keys[hint], key)) return hint;
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (same_key(keys[i], key)) return i;
  return keys.size();
}

template <typename R>
std::string_view field_key(std::size_t index) {
  std::string_view key;
  each_field<R>([&](const auto& f, std::size_t i) {
    if (i == index) key = f.key;
    // Returning false at the wanted index ends the walk; an index past the last field gives an
    // empty key.
    return i < index;
  });
  return key;
}

// The mask must not be zero, or the search for the lowest set bit would not end. A TaskDto with
// only id and title has seen 5, so 533 & ~5 = 528 is missing, whose lowest bit is 4: the text
// names dueAt.
template <typename R>
std::string missing_field(std::uint32_t missing) {
  std::size_t first = 0;
  while (!(missing & (std::uint32_t{1} << first))) ++first;
  std::string m = "missing field `";
  m.append(field_key<R>(first)).push_back('`');
  return m;
}

// The position is that of the first required field the array did not reach, which equals the
// array's length only when no optional field was passed over on the way.
template <typename R>
std::string length_error(std::size_t position) {
  std::string m = "invalid length " + std::to_string(position) + ", expected struct ";
  m.append(RecordInfo<R>::name).append(" with ").append(std::to_string(field_count<R>)).append(" elements");
  return m;
}

// The word that names a type in "expected ..." texts.
template <typename T>
std::string expected_word() {
  // An optional is named by its inner type, so the error text does not say that null would do as
  // well.
  if constexpr (std::is_same_v<T, std::string>) return "a string";
  else if constexpr (std::is_same_v<T, bool>) return "a boolean";
  else if constexpr (std::is_same_v<T, std::int64_t>) return "i64";
  else if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<T, double>) return "f64";
  else if constexpr (IsVector<T>::value) return "a sequence";
  else if constexpr (IsMap<T>::value) return "a map";
  else if constexpr (IsOptional<T>::value) return expected_word<typename T::value_type>();
  else return "struct " + std::string(RecordInfo<T>::name);
}

// std::uint64_t is left out, so the readers have no integer branch for it; write_value takes it
// through is_integral_v.
template <typename I>
constexpr bool is_checked_integer =
    std::is_same_v<I, std::int64_t> || std::is_same_v<I, std::uint32_t> || std::is_same_v<I, std::uint16_t>;

// The integer rules: an unsigned or negative integer out of the type's range is an invalid value;
// a floating value is of the wrong type.
template <typename I>
bool number_to_integer(const json::Number& n, I& out, std::string& error) {
  // The comparison is made in 64 bits before narrowing: 70000 for a u16 exceeds 65535 and falls
  // through to the error instead of wrapping.
  if (n.is_unsigned() && n.unsigned_value() <= static_cast<std::uint64_t>(std::numeric_limits<I>::max())) {
    out = static_cast<I>(n.unsigned_value());
    return true;
  }
  // The one signed type among the checked integers is i64, so there is no lower bound to test
  // here. A negative number for u32 or u16 goes on to "invalid value".
  if (n.is_negative() && std::is_signed_v<I>) {
    out = static_cast<I>(n.negative_value());
    return true;
  }
  error = (n.is_float() ? "invalid type: " : "invalid value: ") + json::describe_number(n) + ", expected " +
          expected_word<I>();
  return false;
}

// ---- Value form -------------------------------------------------------------------------------

struct ValueReader {
  // Meaningful only after a read returned false; a successful read does not clear it.
  std::string error;

  // Always returns false, so that a caller can set the error and fail in one statement.
  bool wrong_type(const json::Value& v, std::string_view expected) {
    error = "invalid type: " + json::describe(v) + ", expected ";
    error.append(expected);
    return false;
  }

  template <typename T>
  bool read(const json::Value& v, T& out) {
    if constexpr (std::is_same_v<T, std::string>) {
      if (!v.is_string()) return wrong_type(v, "a string");
      out = v.as_string();
      return true;
    } else if constexpr (std::is_same_v<T, bool>) {
      if (!v.is_bool()) return wrong_type(v, "a boolean");
      out = v.as_bool();
      return true;
    } else if constexpr (is_checked_integer<T>) {
      if (!v.is_number()) return wrong_type(v, expected_word<T>());
      return number_to_integer(v.as_number(), out, error);
    } else if constexpr (std::is_same_v<T, double>) {
      if (!v.is_number()) return wrong_type(v, "f64");
      // Integers are accepted for a double too; only the number's kind matters for the integer
      // types.
      out = v.as_number().to_double();
      return true;
    } else if constexpr (IsVector<T>::value) {
      if (!v.is_array()) return wrong_type(v, "a sequence");
      // Element by element: the list grows with what was read, whatever length the text claims.
      out.clear();
      for (const json::Value& item : v.as_array()) {
        typename T::value_type element{};
        // The element joins the list only after it was read whole, so on failure the list holds
        // just the good elements before it.
        if (!read(item, element)) return false;
        out.push_back(std::move(element));
      }
      return true;
    } else if constexpr (IsMap<T>::value) {
      if (!v.is_object()) return wrong_type(v, "a map");
      out.clear();
      // out[key] creates the entry before it is read, so a failing item leaves a partly filled
      // entry behind.
      for (const auto& [key, item] : v.as_object())
        if (!read(item, out[key])) return false;
      return true;
    } else if constexpr (IsOptional<T>::value) {
      if (v.is_null()) {
        out.reset();
        return true;
      }
      // emplace makes a fresh value first, so nothing of an earlier one shows through in fields
      // the input leaves out.
      return read(v, out.emplace());
    } else {
      return read_record(v, out);
    }
  }

  template <typename R>
  bool read_record(const json::Value& v, R& out) {
    if (v.is_object()) {
      // Members in the object's (sorted) order.
      // Members and fields are both in byte order: walk them side by side.
      static constexpr auto readers = make_field_readers<ValueReader, json::Value, R>(
          std::make_index_sequence<field_count<R>>());
      const auto& keys = kSortedKeys<R>;
      std::uint32_t seen = 0;
      std::size_t j = 0;
      for (const auto& [key, item] : v.as_object()) {
        // Fields that sort before the member are absent from the object and are passed for good.
        // For EmailCount and the members a, email: a stops at count with c > 0 and is unknown;
        // email moves past count, matches with c == 0, and its stored position 0 selects the
        // reader.
        int c = -1;
        while (j < keys.size() && (c = compare_keys(keys[j].first, key)) < 0) ++j;
        // The members still to come sort after the last field, so none of them can be known.
        if (j == keys.size()) break;
        if (c != 0) continue;  // unknown key
        std::size_t index = keys[j++].second;
        seen |= std::uint32_t{1} << index;
        if (!readers[index](*this, item, out)) return false;
      }
      // Checked after the walk, so a member with a bad value is reported before a missing one.
      if (std::uint32_t missing = required_mask<R>() & ~seen) {
        error = missing_field<R>(missing);
        return false;
      }
      return true;
    }
    if (v.is_array()) {
      const json::Array& items = v.as_array();
      // An array is matched by position. Once it runs out, optional fields keep their values and
      // the first required one fails.
      bool ok = each_field<R>([&](const auto& f, std::size_t i) {
        if (i < items.size()) return read(items[i], out.*(f.member));
        if (!f.required) return true;
        error = length_error<R>(i);
        return false;
      });
      if (!ok) return false;
      // Surplus elements are refused, unlike unknown keys in an object: three elements for
      // EmailCount, which has two fields, give "invalid length 3".
      if (items.size() > field_count<R>) {
        error = "invalid length " + std::to_string(items.size()) + ", expected fewer elements in array";
        return false;
      }
      return true;
    }
    return wrong_type(v, "struct " + std::string(RecordInfo<R>::name));
  }
};

// ---- Text form --------------------------------------------------------------------------------

// With kStrict, the text is also checked as strictly as json::parse checks it (the members no record
// knows included), so that a record read this way proves its text well formed; without, unknown
// members are only skipped (TextReader::skip_value), as the readers of files have always done.
template <bool kStrict = false>
class RecordTextReader {
 public:
  explicit RecordTextReader(std::string_view text) : in_(text) {}
  // A value that stands `depth` levels deep in a larger text.
  RecordTextReader(std::string_view text, int depth) : in_(text, depth) {}

  // Gives access to the position and the error, which read_text needs to check the end of the text
  // and to report a failure.
  TextReader& in() { return in_; }

  template <typename T>
  bool read(T& out) {
    // The first byte is only peeked at: it decides whether the type fits, and the branch for the
    // type then consumes the value from its start.
    int c = in_.peek_ws();
    if (c < 0) return in_.fail_peek("EOF while parsing a value");
    if constexpr (std::is_same_v<T, std::string>) {
      if (c != '"') return in_.fail_invalid_type("a string");
      return in_.read_string(out);
    } else if constexpr (std::is_same_v<T, bool>) {
      if (c == 't') {
        in_.bump();
        // The value is set before the rest of the word is checked, so it counts only when read
        // returns true.
        out = true;
        return in_.read_ident("rue");
      }
      if (c == 'f') {
        in_.bump();
        out = false;
        return in_.read_ident("alse");
      }
      return in_.fail_invalid_type("a boolean");
    } else if constexpr (is_checked_integer<T> || std::is_same_v<T, double>) {
      // A number must start with a minus sign or a digit, so +1 and .5 are reported as the wrong
      // type.
      if (c != '-' && (c < '0' || c > '9')) return in_.fail_invalid_type(expected_word<T>());
      json::Number n;
      if (!in_.read_number(n)) return false;
      if constexpr (std::is_same_v<T, double>) {
        out = n.to_double();
        return true;
      } else {
        std::string error;
        return number_to_integer(n, out, error) || in_.fail(std::move(error));
      }
    } else if constexpr (IsVector<T>::value) {
      if (c != '[') return in_.fail_invalid_type("a sequence");
      if (!in_.enter()) return false;
      out.clear();
      bool first = true, has = false;
      for (;;) {
        // has turns false at the closing bracket, which is still unread then; the bump after the
        // loop takes it.
        if (!in_.next_element(first, has)) return false;
        if (!has) break;
        if (!read(out.emplace_back())) return false;
      }
      in_.bump();
      // Balances enter on the way out, so that lists standing side by side do not add up as
      // nesting. Failures return without it, as the reading ends there.
      in_.leave();
      return true;
    } else if constexpr (IsMap<T>::value) {
      if (c != '{') return in_.fail_invalid_type("a map");
      if (!in_.enter()) return false;
      out.clear();
      bool first = true, has = false;
      std::string key;
      for (;;) {
        if (!in_.next_key(first, has)) return false;
        if (!has) break;
        if (!in_.read_string(key) || !in_.colon()) return false;
        typename T::mapped_type item{};
        if (!read(item)) return false;
        // A key that occurs twice in a map keeps its last value, whereas a repeated field of a
        // record is an error.
        out.insert_or_assign(key, std::move(item));
      }
      in_.bump();
      in_.leave();
      return true;
    } else if constexpr (IsOptional<T>::value) {
      // Only null starts with n, so one byte decides between clearing the optional and reading its
      // inner type.
      if (c == 'n') {
        in_.bump();
        out.reset();
        return in_.read_ident("ull");
      }
      return read(out.emplace());
    } else {
      return read_record(c, out);
    }
  }

 private:
  template <typename R>
  bool read_record(int c, R& out) {
    if (c == '{') return read_object(out);
    if (c == '[') return read_positional(out);
    return in_.fail_invalid_type("struct " + std::string(RecordInfo<R>::name));
  }

  template <typename R, std::size_t I>
  static bool read_field_at(RecordTextReader& reader, R& out) {
    return reader.read(out.*(std::get<I>(RecordInfo<R>::fields).member));
  }
  template <typename R, std::size_t... I>
  static constexpr auto make_field_readers(std::index_sequence<I...>) {
    return std::array<bool (*)(RecordTextReader&, R&), sizeof...(I)>{&read_field_at<R, I>...};
  }

  template <typename R>
  bool read_object(R& out) {
    static constexpr auto readers = make_field_readers<R>(std::make_index_sequence<field_count<R>>());
    if (!in_.enter()) return false;
    std::uint32_t seen = 0;
    std::size_t hint = 0;
    bool first = true, has = false;
    for (;;) {
      if (!in_.next_key(first, has)) return false;
      if (!has) break;
      std::string_view key;  // may show key_, so it is used before the member's value is read
      // key_ is shared by nested records: reading a member that is itself a record may overwrite
      // it.
      if (!in_.read_key(key, key_)) return false;
      const std::size_t index = find_field<R>(key, hint);
      // An unknown member leaves the hint as it was, so the next known key is still tried at its
      // expected place.
      if (index == field_count<R>) {
        if (!in_.colon()) return false;
        if (!(kStrict ? json::internal::check_value(in_, scratch_) : in_.skip_value())) return false;
        continue;
      }
      const std::uint32_t bit = std::uint32_t{1} << index;
      // Only known fields have a bit, so repeated unknown members are not noticed.
      if (seen & bit) return in_.fail("duplicate field `" + std::string(key) + "`");
      seen |= bit;
      if (!in_.colon() || !readers[index](*this, out)) return false;
      // After title at position 2 the hint is 3, and a following notes is found with a single
      // comparison.
      hint = index + 1;
    }
    in_.bump();
    in_.leave();
    // Runs once the closing brace was consumed, so the error is raised with the reader just past
    // the object.
    if (std::uint32_t missing = required_mask<R>() & ~seen) return in_.fail(missing_field<R>(missing));
    return true;
  }

  template <typename R>
  bool read_positional(R& out) {
    if (!in_.enter()) return false;
    bool first = true, has = true;
    bool ok = each_field<R>([&](const auto& f, std::size_t i) {
      // Once has is false the array has ended, and next_element is not asked again for the
      // remaining optional fields.
      if (has && !in_.next_element(first, has)) return false;
      if (has) return read(out.*(f.member));
      if (!f.required) return true;
      in_.bump();  // the ']' that ended the array
      in_.leave();
      return in_.fail(length_error<R>(i));
    });
    if (!ok) return false;
    // Reached both when the array ended early and when all fields were read, so this is where the
    // closing bracket is dealt with in either case.
    if (!in_.end_array()) return false;
    in_.leave();
    return true;
  }

  TextReader in_;
  std::string key_;
  std::string scratch_;
};

template <typename T>
bool read_text(std::string_view text, T& out, std::string& error) {
  RecordTextReader<> reader(text);
  // finish runs only after a good read and looks at what follows the value; error is left
  // untouched on success.
  if (reader.read(out) && reader.in().finish()) return true;
  error = reader.in().error_text();
  return false;
}

// ---- Writers ----------------------------------------------------------------------------------

template <typename T>
void write_value(std::string& out, const T& v);

template <typename R>
void write_record(std::string& out, const R& r) {
  out.push_back('{');
  bool first = true;
  each_field<R>([&](const auto& f, std::size_t) {
    const auto& v = r.*(f.member);
    // The type test has to be if constexpr, because numbers and booleans have no empty().
    if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) {
      if (f.omit_when_empty && v.empty()) return true;
    }
    // ,"key": in one step
    std::size_t at = out.size();
    // Room for two quotes and a colon, plus a comma after the first member: "id": takes 2 + 3 = 5
    // bytes, and ,"kind": takes 4 + 4 = 8.
    out.resize(at + f.key.size() + (first ? 3 : 4));
    char* d = out.data() + at;
    if (!first) *d++ = ',';
    *d++ = '"';
    std::memcpy(d, f.key.data(), f.key.size());
    d[f.key.size()] = '"';
    d[f.key.size() + 1] = ':';
    // Cleared only when a member was really written, so an omitted field leaves no stray comma.
    first = false;
    write_value(out, v);
    return true;
  });
  out.push_back('}');
}

// bool is tested before is_integral_v, which is true for it as well.
template <typename T>
void write_value(std::string& out, const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    json::write_string(out, v);
  } else if constexpr (std::is_same_v<T, bool>) {
    out.append(v ? "true" : "false");
  } else if constexpr (std::is_integral_v<T>) {
    // A 64-bit integer needs at most 20 characters with its sign, so to_chars cannot run out of
    // room and its error code is not looked at.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
  } else if constexpr (std::is_same_v<T, double>) {
    json::write_float(out, v);
  } else if constexpr (IsVector<T>::value) {
    out.push_back('[');
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out.push_back(',');
      write_value(out, v[i]);
    }
    out.push_back(']');
  } else if constexpr (IsMap<T>::value) {
    out.push_back('{');
    bool first = true;
    for (const auto& [key, item] : v) {
      if (!first) out.push_back(',');
      first = false;
      json::write_string(out, key);
      out.push_back(':');
      write_value(out, item);
    }
    out.push_back('}');
  } else if constexpr (IsOptional<T>::value) {
    // An empty optional is written as null, which both readers turn back into an empty optional.
    if (v) write_value(out, *v);
    else out.append("null");
  } else {
    write_record(out, v);
  }
}

}  // namespace quorvel::internal
