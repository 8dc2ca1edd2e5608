// The text helpers on what outside text brings: white space of other scripts, letters beyond ASCII,
// broken UTF-8 and numbers with signs.
#include "text/text.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace quorvel::text {
namespace {

TEST(Trim, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"  Comité 10:00 \n", "Comité 10:00"},
      {"\xC2\xA0" "a  b" "\xE3\x80\x80", "a  b"},       // no-break space, ideographic space
      {"\xE2\x80\x83" "x" "\xE2\x80\xA8", "x"},          // em space, line separator
      {"\xC2\x85" "x" "\xE1\x9A\x80", "x"},              // next line, ogham space mark
      {"\xC2\xA9" "x", "\xC2\xA9" "x"},                  // a copyright sign is no space
      {"\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},          // nor is the zero-width space
      {"x\xC2", "x\xC2"},                                // a cut sequence stays as it is
      {"\xA0" "x", "\xA0" "x"},                          // so does a lone continuation byte
  };
  for (const auto& c : cases) EXPECT_EQ(trim(c.in), c.out) << c.in;
}

TEST(AsciiCase, ComparesWithAnUpperCaseWord) {
  EXPECT_TRUE(iequals("inbox", "INBOX"));
  EXPECT_TRUE(iequals("InBoX", "INBOX"));
  EXPECT_FALSE(iequals("inbox ", "INBOX"));
  EXPECT_FALSE(iequals("\xC4\xB1nbox", "INBOX"));  // the dotless ı is not ASCII
  EXPECT_TRUE(istarts_with("begin:vevent", "BEGIN:"));
  EXPECT_FALSE(istarts_with("BEGI", "BEGIN"));
}

TEST(UnicodeLower, LowersEveryScriptAndGrowsWhereTheLowerFormIsLonger) {
  EXPECT_EQ(unicode_lower("Ana@Example.COM"), "ana@example.com");
  EXPECT_EQ(unicode_lower("ÁRBOL Ñandú ΣΟΦΊΑ"), "árbol ñandú σοφία");
  // İ (2 bytes) lowers to i and a combining dot (3 bytes): twenty of them outgrow the first buffer.
  std::string dotted, lowered;
  for (int i = 0; i < 20; ++i) {
    dotted += "\xC4\xB0";
    lowered += "i\xCC\x87";
  }
  EXPECT_EQ(unicode_lower(dotted), lowered);
}

TEST(Utf8, RefusesOverlongFormsSurrogatesValuesPastTheLastAndCutSequences) {
  struct Case {
    std::string_view bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"ñ€\xF0\x9D\x84\x9E", true},  // two, three and four bytes
      {"\xF4\x8F\xBF\xBF", true},     // U+10FFFF
      {"\xC0\xAF", false},
      {"\xE0\x80\xAF", false},
      {"\xF0\x80\x80\xAF", false},
      {"\xED\xA0\x80", false},        // U+D800
      {"\xF4\x90\x80\x80", false},    // past U+10FFFF
      {"\xE2\x82", false},
      {"\x80", false},
      {"\xE2\x28\xA1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(std::string(c.bytes));
}

TEST(ParseI64, TakesOneSignAndDigitsOnly) {
  struct Case {
    std::string_view text;
    bool ok;
    long long value;
  };
  const Case cases[] = {
      {"42", true, 42},
      {"+42", true, 42},
      {"-42", true, -42},
      {"9223372036854775807", true, std::numeric_limits<long long>::max()},
      {"-9223372036854775808", true, std::numeric_limits<long long>::min()},
      {"9223372036854775808", false, 0},
      {"", false, 0},
      {"+", false, 0},
      {"+-1", false, 0},
      {"++1", false, 0},
      {"12a", false, 0},
      {" 1", false, 0},
  };
  for (const auto& c : cases) {
    long long out = 0;
    EXPECT_EQ(parse_i64(c.text, out), c.ok) << c.text;
    if (c.ok) EXPECT_EQ(out, c.value) << c.text;
  }
}

}  // namespace
}  // namespace quorvel::text
