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
    std::string out = "prefix:";
    write_string(out, c.value);
    EXPECT_EQ(out, std::string("prefix:") + c.text);
    EXPECT_EQ(parse(c.text)->as_string(), c.value);
  }
}

TEST(JsonWriter, ValuesAreCompactWithSortedKeys) {
  auto v = parse(R"( { "b" : 1 , "a" : [ true , null , -2 , 1.5 , "x" , 18446744073709551615 , {} , [] ] } )");
  ASSERT_TRUE(v);
  EXPECT_EQ(to_string(*v), R"({"a":[true,null,-2,1.5,"x",18446744073709551615,{},[]],"b":1})");
  EXPECT_EQ(to_string(Value(std::numeric_limits<double>::infinity())), "null");
  EXPECT_EQ(to_string(Value(std::nan(""))), "null");
  EXPECT_EQ(to_string(Value(-0.0)), "-0.0");
}

}  // namespace
}  // namespace quorvel::json
