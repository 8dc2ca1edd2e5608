/*
 * Checks the text the JSON writer makes, and that parse reads written floats and strings back as
 * the same values. write_float and write_string append to a string the caller owns, while
 * to_string returns the text of a whole value. One test turns to parse alone, to see that a fault
 * at varying depth in a long string gets the right column.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "records/json.hpp"

namespace quorvel::json {
namespace {

TEST(JsonWriter, FloatsAreShortestAndPlainOnlyInTheMiddleRange) {
  struct Case {
    double value;
    const char* text;
  };
  // Digits are written plainly from 0.00001 up to just below 1e16, and with an exponent outside
  // that range; 9999999999999998.0 is the last double before 1e16. Plain whole numbers get .0,
  // without which 1.0 would read back as an integer kind.
  const Case cases[] = {
      {1.0, "1.0"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {1000, "1000.0"},
      {42.5, "42.5"},
      {-42.5, "-42.5"},
      {0.1, "0.1"},
      {123456.789, "123456.789"},
      {0.00001, "0.00001"},
      {0.0000123, "0.0000123"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e16"},
      {1e21, "1e21"},
      {-1e21, "-1e21"},
      {18446744073709551616.0, "1.8446744073709552e19"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {5e-324, "5e-324"},
  };
  for (const auto& c : cases) {
    std::string out;
    write_float(out, c.value);
    EXPECT_EQ(out, c.text);
    auto back = parse(out);
    ASSERT_TRUE(back) << out;
    EXPECT_EQ(back->as_number().to_double(), c.value) << out;
  }
}

TEST(JsonWriter, StringsEscapeOnlyQuotesBackslashesAndControls) {
  struct Case {
    std::string value;
    const char* text;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"/ \x7f caf\xc3\xa9 \xf0\x9f\x98\x80", "\"/ \x7f caf\xc3\xa9 \xf0\x9f\x98\x80\""},
      {"", R"("")"},
  };
  for (const auto& c : cases) {
    // The text already in out must survive, since write_string appends.
    std::string out = "prefix:";
    write_string(out, c.value);
    EXPECT_EQ(out, std::string("prefix:") + c.text);
    EXPECT_EQ(parse(c.text)->as_string(), c.value);
  }
}

// Special bytes at every offset of long strings, where the scans look at eight bytes at a time.
TEST(JsonWriter, LongStringsRoundTripWithSpecialBytesAnywhere) {
  const std::string specials[] = {"\"", "\\", "\n", "\x01", "\x1f", "\x7f", "\xc3\xa9", "\xf0\x9f\x98\x80", " "};
  for (const std::string& special : specials) {
    for (std::size_t at = 0; at < 20; ++at) {
      // The plain bytes number 19 whatever the offset, so the first special moves through offsets
      // 0 to 19, past two eight-byte boundaries, while the second stays at the end.
      std::string text = std::string(at, 'a') + special + std::string(19 - at, 'b') + special;
      std::string out;
      write_string(out, text);
      auto back = parse(out);
      ASSERT_TRUE(back) << out << ": " << back.error();
      EXPECT_EQ(back->as_string(), text) << out;
      std::string expected_escape = special == "\"" ? "\\\"" : special == "\\" ? "\\\\" : special == "\n" ? "\\n"
                                    : special == "\x01" ? "\\u0001" : special == "\x1f" ? "\\u001f" : special;
      EXPECT_EQ(out, "\"" + std::string(at, 'a') + expected_escape + std::string(19 - at, 'b') + expected_escape + "\"");
    }
  }
}

TEST(JsonValue, LongStringsStopAtTheirFirstFault) {
  for (std::size_t at = 0; at < 20; ++at) {
    std::string prefix = "\"" + std::string(at, 'a');
    auto control = parse(prefix + "\x02" + std::string(10, 'b') + "\"");
    EXPECT_EQ(control ? "ok" : control.error(),
              "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " + std::to_string(at + 2));
    // The byte 0xc3 starts a two-byte character, but b can't continue it. The fault is reported at
    // the closing quote: 1 + at + 1 + 10 + 1 = at + 13.
    auto bad_utf8 = parse(prefix + "\xc3" + std::string(10, 'b') + "\"");
    EXPECT_EQ(bad_utf8 ? "ok" : bad_utf8.error(), "invalid unicode code point at line 1 column " + std::to_string(at + 13));
    auto unterminated = parse(prefix + std::string(10, 'b'));
    EXPECT_EQ(unterminated ? "ok" : unterminated.error(), "EOF while parsing a string at line 1 column " + std::to_string(at + 11));
  }
}

TEST(JsonWriter, ValuesAreCompactWithSortedKeys) {
  auto v = parse(R"( { "b" : 1 , "a" : [ true , null , -2 , 1.5 , "x" , 18446744073709551615 , {} , [] ] } )");
  ASSERT_TRUE(v);
  EXPECT_EQ(to_string(*v), R"({"a":[true,null,-2,1.5,"x",18446744073709551615,{},[]],"b":1})");
  // JSON has no way to write infinity or NaN, so they become null and don't read back as numbers.
  EXPECT_EQ(to_string(Value(std::numeric_limits<double>::infinity())), "null");
  EXPECT_EQ(to_string(Value(std::nan(""))), "null");
  EXPECT_EQ(to_string(Value(-0.0)), "-0.0");
}

}  // namespace
}  // namespace quorvel::json
