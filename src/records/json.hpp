#pragma once
// The parsed JSON value, its text reader and its compact writer.
//
// Objects keep their keys sorted by byte order and hold each key once (the last of a repeated key
// wins). Numbers remember whether the text wrote an unsigned integer, a negative integer or a
// floating value, because the record readers check integer widths on that distinction.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "records/result.hpp"

namespace quorvel::json {

// Deepest nesting of arrays and objects any reader accepts.
inline constexpr int kMaxDepth = 128;

class Number {
 public:
  enum class Kind : std::uint8_t {
    Unsigned,  // an integer from 0 to 18446744073709551615
    Negative,  // an integer from -9223372036854775808 to -1
    Float,     // a fraction, an exponent, -0, or an integer out of both ranges
  };

  constexpr Number() = default;
  static constexpr Number from_unsigned(std::uint64_t v) { return Number(Kind::Unsigned, v, 0, 0); }
  // Takes any i64: a value >= 0 is stored as an unsigned integer.
  static constexpr Number from_signed(std::int64_t v) {
    return v < 0 ? Number(Kind::Negative, 0, v, 0) : from_unsigned(static_cast<std::uint64_t>(v));
  }
  static constexpr Number from_float(double v) { return Number(Kind::Float, 0, 0, v); }

  constexpr Kind kind() const { return kind_; }
  constexpr bool is_unsigned() const { return kind_ == Kind::Unsigned; }
  constexpr bool is_negative() const { return kind_ == Kind::Negative; }
  constexpr bool is_float() const { return kind_ == Kind::Float; }
  constexpr bool is_integer() const { return kind_ != Kind::Float; }
  constexpr std::uint64_t unsigned_value() const { return u_; }  // Unsigned only
  constexpr std::int64_t negative_value() const { return i_; }   // Negative only
  constexpr double float_value() const { return f_; }            // Float only
  // The number as the nearest double, whatever its kind.
  constexpr double to_double() const {
    return kind_ == Kind::Unsigned ? static_cast<double>(u_)
           : kind_ == Kind::Negative ? static_cast<double>(i_)
                                     : f_;
  }

  constexpr bool operator==(const Number& o) const {
    return kind_ == o.kind_ && u_ == o.u_ && i_ == o.i_ && (f_ == o.f_ || (f_ != f_ && o.f_ != o.f_));
  }

 private:
  constexpr Number(Kind k, std::uint64_t u, std::int64_t i, double f) : kind_(k), u_(u), i_(i), f_(f) {}
  Kind kind_ = Kind::Unsigned;
  std::uint64_t u_ = 0;
  std::int64_t i_ = 0;
  double f_ = 0;
};

enum class Type : std::uint8_t { Null, Bool, Number, String, Array, Object };

class Value;

// Byte order of keys, as std::less<std::string> orders them, deciding most comparisons on the first
// byte; transparent, so objects can be searched with a std::string_view.
struct KeyLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept {
    if (!a.empty() && !b.empty() && a[0] != b[0])
      return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
    return a < b;
  }
};

using Array = std::vector<Value>;
using Object = std::map<std::string, Value, KeyLess>;
using Member = std::pair<const std::string, Value>;

class Value {
 public:
  Value() noexcept = default;
  Value(std::nullptr_t) noexcept {}
  Value(const Value&) = default;
  Value& operator=(const Value&) = default;
  // Moves by alternative: the generic move of the variant trips GCC 12's uninitialised-use analysis.
  Value(Value&& o) noexcept { move_from(std::move(o)); }
  Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      Value taken(std::move(o));  // o may live inside this value
      move_from(std::move(taken));
    }
    return *this;
  }
  ~Value() = default;
  Value(bool b) : data_(b) {}
  template <typename I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
  Value(I v)
      : data_(std::is_signed_v<I> ? Number::from_signed(static_cast<std::int64_t>(v))
                                  : Number::from_unsigned(static_cast<std::uint64_t>(v))) {}
  Value(double v) : data_(Number::from_float(v)) {}
  Value(Number n) : data_(n) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}

  // Builders: Value::array({1, "a"}), Value::object({{"id", "x"}, {"port", 993}}).
  static Value array(std::initializer_list<Value> items = {}) { return Value(Array(items)); }
  static Value object(std::initializer_list<Member> members = {}) {
    Object o;
    for (const auto& m : members) o.insert_or_assign(m.first, m.second);
    return Value(std::move(o));
  }

  Type type() const { return static_cast<Type>(data_.index()); }
  bool is_null() const { return type() == Type::Null; }
  bool is_bool() const { return type() == Type::Bool; }
  bool is_number() const { return type() == Type::Number; }
  bool is_string() const { return type() == Type::String; }
  bool is_array() const { return type() == Type::Array; }
  bool is_object() const { return type() == Type::Object; }

  // Each accessor requires the matching type (checked by std::get).
  bool as_bool() const { return std::get<bool>(data_); }
  const Number& as_number() const { return std::get<Number>(data_); }
  const std::string& as_string() const { return std::get<std::string>(data_); }
  std::string& as_string() { return std::get<std::string>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  Array& as_array() { return std::get<Array>(data_); }
  const Object& as_object() const { return std::get<Object>(data_); }
  Object& as_object() { return std::get<Object>(data_); }

  // The member named key, or nullptr when this is not an object or has no such member.
  const Value* find(std::string_view key) const {
    const Object* o = std::get_if<Object>(&data_);
    if (!o) return nullptr;
    auto it = o->find(key);
    return it == o->end() ? nullptr : &it->second;
  }
  Value* find(std::string_view key) {
    return const_cast<Value*>(static_cast<const Value&>(*this).find(key));
  }

  // Sets a member (a null value becomes an empty object first) and returns *this for chaining.
  Value& set(std::string key, Value v) {
    if (is_null()) data_ = Object{};
    as_object().insert_or_assign(std::move(key), std::move(v));
    return *this;
  }
  // Appends an element (a null value becomes an empty array first).
  Value& push_back(Value v) {
    if (is_null()) data_ = Array{};
    as_array().push_back(std::move(v));
    return *this;
  }

  // Replaces the value in place with a T (bool, Number, std::string, Array or Object) built from
  // args, and returns it.
  template <typename T, typename... Args>
  T& emplace(Args&&... args) {
    return data_.template emplace<T>(std::forward<Args>(args)...);
  }

  bool operator==(const Value& o) const { return data_ == o.data_; }

 private:
  void move_from(Value&& o) noexcept {
    switch (o.type()) {
      case Type::Null: data_.emplace<0>(); break;
      case Type::Bool: data_.emplace<1>(std::get<1>(o.data_)); break;
      case Type::Number: data_.emplace<2>(std::get<2>(o.data_)); break;
      case Type::String: data_.emplace<3>(std::move(std::get<3>(o.data_))); break;
      case Type::Array: data_.emplace<4>(std::move(std::get<4>(o.data_))); break;
      case Type::Object: data_.emplace<5>(std::move(std::get<5>(o.data_))); break;
    }
  }
  std::variant<std::nullptr_t, bool, Number, std::string, Array, Object> data_;
};

// Reads one JSON text (RFC 8259) with optional whitespace around it. Errors carry the reader's
// message followed by " at line {line} column {column}"; nesting deeper than kMaxDepth fails with
// "recursion limit exceeded".
Result<Value> parse(std::string_view text);

// A text read as parse() reads it, except that the members of the top object whose values are
// arrays are only delimited: each keeps its text, unchecked, so that a list can be read straight into
// records and checked on the way, in one pass. A text that is not an object keeps no lists.
//
// The text is JSON only when every kept array is well formed as well: each must be checked, by a
// reader as strict as parse or by kept_list_well_formed. When one is not, the text's error is
// parse(text)'s. A text this refuses is refused with parse's own error.
struct KeptList {
  std::string_view text;       // from its '[' to its ']'
  std::size_t containers = 0;  // how many of its elements are objects or arrays: room to reserve
  std::size_t index = 0;       // its place in ListsKept::arrays
};
struct ListsKept {
  Value value;  // the object without its array members, or the text's whole value
  std::map<std::string, KeptList, KeyLess> lists;  // the last array of each key
  std::vector<std::string_view> arrays;           // every array member in text order, repeated keys too
};
Result<ListsKept> parse_keeping_lists(std::string_view text);

// A kept array checked, or read into out, as parse checks and reads it where it stands (one level
// deep in its object); false when it is not well formed.
bool kept_list_well_formed(std::string_view list);
bool parse_kept_list(std::string_view list, Value& out);

// Appends the compact JSON text of v. A non-finite double is written as null.
void write(std::string& out, const Value& v);
std::string to_string(const Value& v);

// Appends s as a JSON string: quotes, backslash escapes for '"' and '\\', \b \t \n \f \r, \u00xx for
// the other control characters, everything else unchanged.
void write_string(std::string& out, std::string_view s);

// Appends the shortest decimal that reads back as d: plain between 1e-5 and 1e16 (a whole value
// ends in ".0"), exponent form otherwise ("1e21", "1.5e-7").
void write_float(std::string& out, double d);

// How error texts describe a value: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"a\"", "sequence", "map".
std::string describe(const Value& v);
std::string describe_number(const Number& n);
std::string describe_string(std::string_view s);

}  // namespace quorvel::json
