/*
 * Holds the JSON reader to exact results: error texts with their positions, the nesting limit, the
 * kind of a number, decoded strings, and objects with repeated keys. Several tests are tables of
 * short texts passed to parse, which gives either a value or an error message. The last two turn
 * to values themselves: building them in code, and describing a wrong one for an error text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "records/json.hpp"

namespace quorvel::json {
namespace {

// Success becomes "ok", so a malformed text that is wrongly accepted shows up as a mismatch with
// the expected error.
std::string parse_error(std::string_view text) {
  auto r = parse(text);
  return r ? "ok" : r.error();
}

struct ErrorCase {
  const char* text;
  const char* error;
};

// Each malformed text, with the message and the position of the last byte the reader looked at.
TEST(JsonSyntax, ErrorsNameTheFaultAndItsPosition) {
  const ErrorCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"nulL", "expected ident at line 1 column 4"},
      {"x", "expected value at line 1 column 1"},
      {"[1,x]", "expected value at line 1 column 4"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 7"},
      {"\"\\u00\"", "EOF while parsing a string at line 1 column 6"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\uD800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 4"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":1,2:3}", "key must be a string at line 1 column 8"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1] x", "trailing characters at line 1 column 5"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.a", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"[\n1,\n]", "trailing comma at line 3 column 1"},
      {"{\n  \"a\": x}", "expected value at line 2 column 8"},
      {"[1,\n", "EOF while parsing a value at line 2 column 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << c.text;
}

TEST(JsonSyntax, NestingIsLimitedTo128Levels) {
  std::string deepest = std::string(128, '[') + std::string(128, ']');
  EXPECT_EQ(parse_error(deepest), "ok");
  std::string too_deep = std::string(129, '[') + std::string(129, ']');
  EXPECT_EQ(parse_error(too_deep), "recursion limit exceeded at line 1 column 129");
  // Each repeat is five bytes and opens one object, so the 129th brace is at 128 * 5 + 1 = 641.
  // The objects are left unclosed, but the limit is met before the end of the text.
  std::string objects;
  for (int i = 0; i < 200; ++i) objects += "{\"a\":";
  EXPECT_EQ(parse_error(objects), "recursion limit exceeded at line 1 column 641");
}

TEST(JsonValue, NumbersKeepTheirKind) {
  struct Case {
    const char* text;
    Number::Kind kind;
    double value;
  };
  // Numbers without fraction or exponent keep an integer kind up to 2^64 - 1 and down to -2^63;
  // one step beyond either end they become Float. -0 is Float too, since an integer can't hold its
  // sign. 1e-400 is too small for a double and reads as 0, while 1e400 is an error.
  const Case cases[] = {
      {"0", Number::Kind::Unsigned, 0},
      {"18446744073709551615", Number::Kind::Unsigned, 18446744073709551615.0},
      {"18446744073709551616", Number::Kind::Float, 18446744073709551616.0},
      {"-1", Number::Kind::Negative, -1},
      {"-9223372036854775808", Number::Kind::Negative, -9223372036854775808.0},
      {"-9223372036854775809", Number::Kind::Float, -9223372036854775809.0},
      {"-0", Number::Kind::Float, -0.0},
      {"1.0", Number::Kind::Float, 1},
      {"1e3", Number::Kind::Float, 1000},
      {"25E-1", Number::Kind::Float, 2.5},
      {"1e-400", Number::Kind::Float, 0},
      {"4.9e-324", Number::Kind::Float, 4.9e-324},
      {"0.1", Number::Kind::Float, 0.1},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.error();
    ASSERT_TRUE(v->is_number());
    EXPECT_EQ(v->as_number().kind(), c.kind) << c.text;
    EXPECT_EQ(v->as_number().to_double(), c.value) << c.text;
  }
  // As a double this value rounds to 2^64, so the comparison in the loop can't tell it from its
  // neighbour; the exact integer is checked here. -0.0 equals 0.0 as well, hence signbit below.
  EXPECT_EQ(parse("18446744073709551615")->as_number().unsigned_value(), 18446744073709551615u);
  EXPECT_EQ(parse("-9223372036854775808")->as_number().negative_value(), INT64_MIN);
  EXPECT_TRUE(std::signbit(parse("-0")->as_number().float_value()));
}

TEST(JsonValue, StringsResolveEscapes) {
  struct Case {
    const char* text;
    const char* value;
  };
  const Case cases[] = {
      {R"("a\"b\\c\/d")", "a\"b\\c/d"},
      {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
      {R"("\u0041\u00e9\u20AC")", "A\xc3\xa9\xe2\x82\xac"},
      {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
      {"\"caf\xc3\xa9 \xf0\x9f\x98\x80\"", "caf\xc3\xa9 \xf0\x9f\x98\x80"},
      {R"("\u0000")", ""},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.error();
    if (std::string(c.value).empty())
      EXPECT_EQ(v->as_string(), std::string(1, '\0'));
    else
      EXPECT_EQ(v->as_string(), c.value) << c.text;
  }
}

TEST(JsonValue, ObjectsAreSortedAndKeepTheLastOfARepeatedKey) {
  auto v = parse(R"( {"b": 1, "a": [true, false, null], "b": "last", "\u0061": 2} )");
  ASSERT_TRUE(v) << v.error();
  ASSERT_TRUE(v->is_object());
  const Object& o = v->as_object();
  ASSERT_EQ(o.size(), 2u);
  EXPECT_EQ(o.begin()->first, "a");
  EXPECT_EQ(*v->find("a"), Value(2));
  EXPECT_EQ(v->find("b")->as_string(), "last");
  EXPECT_EQ(v->find("c"), nullptr);
  EXPECT_EQ(Value(5).find("a"), nullptr);
}

TEST(JsonValue, BuildersMakeTheSameValuesAsTheReader) {
  Value built = Value::object({{"id", "x"}, {"n", -3}, {"list", Value::array({1u, 2.5, nullptr, true})}});
  built.set("extra", Value::object());
  EXPECT_EQ(built, *parse(R"({"extra":{},"id":"x","list":[1,2.5,null,true],"n":-3})"));
  // A default Value is null; the first push_back turns it into an array, and the calls can be
  // chained.
  Value list;
  list.push_back("a").push_back(Value());
  EXPECT_EQ(list, *parse(R"(["a",null])"));
}

TEST(JsonDescribe, WrongValuesAreDescribedForErrorTexts) {
  struct Case {
    const char* text;
    const char* what;
  };
  const Case cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"42", "integer `42`"},
      {"-7", "integer `-7`"},
      {"1.0", "floating point `1.0`"},
      {"-0", "floating point `-0.0`"},
      {"1e21", "floating point `1e21`"},
      {"[]", "sequence"},
      {"{}", "map"},
      {R"("plain")", R"(string "plain")"},
      {R"("q\"b\\t\tr\rn\nz\u0000")", R"(string "q\"b\\t\tr\rn\nz\0")"},
      {R"("\u0001\u007f\u00a0\u200b")", R"(string "\u{1}\u{7f}\u{a0}\u{200b}")"},
      // Unassigned and format characters by their Unicode category; letters of any script stay.
      {R"("\u0378\u08e2\ud834\udd73\u00ad\u2028\ue000")", R"(string "\u{378}\u{8e2}\u{1d173}\u{ad}\u{2028}\u{e000}")"},
      {R"("\u0905\u4e2d\u00e9")", "string \"\xe0\xa4\x85\xe4\xb8\xad\xc3\xa9\""},
      {"\"caf\xc3\xa9 \xf0\x9f\x98\x80 '\"", "string \"caf\xc3\xa9 \xf0\x9f\x98\x80 '\""},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(describe(*v), c.what) << c.text;
  }
}

}  // namespace
}  // namespace quorvel::json
