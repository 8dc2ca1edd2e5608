/*
 * Checks day arithmetic, the accepted date and time texts, and the formatters that write them. A
 * day is a number counted from 1970-01-01 as 0, and a local time is a count of milliseconds, so
 * values before 1970 are negative. Most checks feed a parser's result to a formatter or the
 * reverse, and compare the text or number that comes back. Parsers answer with an empty optional
 * for text they do not accept. Nothing here depends on the time zone.
 */
#include "datetime/date_time.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quorvel::datetime {
namespace {

TEST(DateTime, DaysRoundTripAndWeekdays) {
  // The range reaches from before year 0 to past year 9999, wider than four-digit texts can
  // express, because these two functions work on numbers alone.
  for (Day d = -800'000; d <= 3'000'000; d += 97) {
    const auto c = civil_from_day(d);
    ASSERT_EQ(day_from_civil(c.year, c.month, c.day), d);
  }
  // Written and read back: every day of the first and last years of four digits and around the
  // leap days, and a spread over all of them.
  for (const auto [from, to] : {std::pair{day_from_civil(0, 1, 1), day_from_civil(4, 12, 31)},
                                std::pair{day_from_civil(1899, 12, 1), day_from_civil(1901, 3, 31)},
                                std::pair{day_from_civil(1999, 12, 1), day_from_civil(2001, 3, 31)},
                                std::pair{day_from_civil(9998, 1, 1), kLastFourDigitDay}}) {
    // An empty optional never equals a day, so a text that fails to parse fails here too.
    for (Day d = from; d <= to; ++d) ASSERT_EQ(parse_day(format_day(d)), d) << format_day(d);
  }
  for (Day d = day_from_civil(0, 1, 1); d <= kLastFourDigitDay; d += 89) ASSERT_EQ(parse_day(format_day(d)), d);
  EXPECT_EQ(format_day(0), "1970-01-01");
  EXPECT_EQ(sunday_weekday(*parse_day("2026-03-01")), 0u);
  EXPECT_EQ(monday_weekday(*parse_day("2026-03-02")), 0u);
  // Day -1, a Wednesday: weekdays must also come out right for negative days.
  EXPECT_EQ(sunday_weekday(*parse_day("1969-12-31")), 3u);
}

TEST(DateTime, WholeTextPatterns) {
  struct Case {
    const char* text;
    // Which of the four parsers accepts the text. In the rows below, due is true exactly when one
    // of the other three is.
    bool day, minute, second, due;
  };
  // Each form is matched over the whole text with fixed widths, so a missing digit, a sign,
  // another separator or a trailing Z is refused. Values are checked as well: February 29 passes
  // in 2024 but not in 2026, and hour 24, minute 60 and second 60 are out of range.
  const Case cases[] = {
      {"2026-03-05", true, false, false, true},
      {"2026-03-05T09:30", false, true, false, true},
      {"2026-03-05T09:30:15", false, false, true, true},
      {"2026-03-05T09:30Z", false, false, false, false},
      {"2026-03-05 09:30", false, false, false, false},
      {"2026-3-05", false, false, false, false},
      {"2026-3-6T10:00", false, false, false, false},
      {"2026-03-6T10:00", false, false, false, false},
      {"2026-03-06T9:00", false, false, false, false},
      {"2026-03-06T09:5", false, false, false, false},
      {"226-03-06T09:50", false, false, false, false},
      {"+2026-03-06", false, false, false, false},
      {"2026/03/05", false, false, false, false},
      {"2026-02-29", false, false, false, false},
      {"2024-02-29", true, false, false, true},
      {"2026-03-05T24:00", false, false, false, false},
      {"2026-03-05T09:60", false, false, false, false},
      {"2026-03-05T09:30:60", false, false, false, false},
      {"", false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_day(c.text).has_value(), c.day) << c.text;
    EXPECT_EQ(parse_minute_time(c.text).has_value(), c.minute) << c.text;
    EXPECT_EQ(parse_second_time(c.text).has_value(), c.second) << c.text;
    EXPECT_EQ(parse_due_day(c.text).has_value(), c.due) << c.text;
  }
  // The time of day is dropped, not rounded: one second before midnight still belongs to the same
  // day.
  EXPECT_EQ(parse_due_day("2026-03-05T23:59:59"), parse_day("2026-03-05"));
  EXPECT_EQ(parse_clock_minutes("18:00"), 18 * 60);
  EXPECT_FALSE(parse_clock_minutes("9:00"));
  EXPECT_FALSE(parse_clock_minutes("09:00:00"));
}

TEST(DateTime, Formats) {
  // The 59 seconds show that the minute formats cut and do not round up to 09:08.
  const LocalMs t = *parse_second_time("2026-03-05T09:07:59");
  EXPECT_EQ(format_minute_time(t), "2026-03-05T09:07");
  EXPECT_EQ(format_compact_minute(t), "202603050907");
  EXPECT_EQ(format_compact_day(day_of(t)), "20260305");
  EXPECT_EQ(format_day_month(day_of(t)), "05/03");
  // This is -60000 ms. The split into day and time must round down, giving day -1 and 23:59;
  // rounding toward zero would give day 0.
  EXPECT_EQ(format_minute_time(*parse_minute_time("1969-12-31T23:59")), "1969-12-31T23:59");
}

TEST(DateTime, UtcAndICalendarForms) {
  struct Case {
    const char* text;
    const char* local;  // format_minute_time of the reading, "" when it must not read
  };
  // Second 60 is accepted in this form, unlike in parse_second_time, and the reading stays within
  // 23:59. The text 2024112T2000000 has the right length of 15 but its T in the wrong place, so
  // length alone does not decide.
  const Case basic[] = {
      {"20240112T200000", "2024-01-12T20:00"}, {"20240229T235960", "2024-02-29T23:59"},
      {"20230229T100000", ""},                 {"2024112T2000000", ""},
      {"20240112T2000", ""},                   {"20240112 200000", ""},
      {"20240112T240000", ""},
  };
  for (const Case& c : basic) {
    const auto t = parse_basic_date_time(c.text);
    EXPECT_EQ(t ? format_minute_time(*t) : "", c.local) << c.text;
  }
  EXPECT_EQ(parse_basic_day("20240112"), parse_day("2024-01-12"));
  EXPECT_FALSE(parse_basic_day("2024011"));
  EXPECT_FALSE(parse_basic_day("2024-01-1"));

  const auto utc = parse_utc_minute("2026-03-05T09:07Z");
  ASSERT_TRUE(utc);
  EXPECT_EQ(format_utc_minute(*utc), "2026-03-05T09:07Z");
  // The Z may be left out on reading and means the same instant; the formatter writes it.
  EXPECT_EQ(parse_utc_minute("2026-03-05T09:07"), utc);
  EXPECT_FALSE(parse_utc_minute("2026-3-05T09:07Z"));
}

TEST(DateTime, MinuteTextsMatchTheFormatters) {
  for (const char* text : {"2026-03-05T09:07", "1970-01-01T00:00", "2024-02-29T23:59", "9999-12-31T23:59"}) {
    const LocalMs t = *parse_minute_time(text);
    // The second argument is the minute of the day: 09:07 is 9 * 60 + 7 = 547.
    const MinuteTexts texts(day_of(t), ms_of_day(t) / kMsPerMinute);
    EXPECT_EQ(texts.start_text(), format_minute_time(t)) << text;
    EXPECT_EQ(texts.day_text(), format_day(day_of(t))) << text;
    EXPECT_EQ(texts.compact_text(), format_compact_minute(t)) << text;
    EXPECT_EQ(format_minute_time(t), text);
    EXPECT_EQ(format_day(day_of(t)), std::string(text, 10));
    // Joins characters 0-3, 5-6 and 8-9, skipping the dashes: 2026-03-05 becomes 20260305.
    EXPECT_EQ(format_compact_day(day_of(t)), std::string(text, 4) + std::string(text + 5, 2) + std::string(text + 8, 2));
  }
  EXPECT_EQ(format_day_month(*parse_day("2026-03-05")), "05/03");
  EXPECT_EQ(format_day(day_from_civil(0, 1, 1)), "0000-01-01");
  EXPECT_EQ(format_day(day_from_civil(10000, 1, 1)), "10000-01-01") << "past four digits, printf's form";
  EXPECT_EQ(format_minute_time(local_at(day_from_civil(10000, 1, 1), 61)), "10000-01-01T01:01");
  EXPECT_EQ(kLastFourDigitDay, day_from_civil(9999, 12, 31));
  // Here the year keeps four digits, so 10000 turns into 0000, whereas format_day writes five. The
  // two agree only for days up to kLastFourDigitDay.
  EXPECT_EQ(MinuteTexts(kLastFourDigitDay + 1, 0).day_text(), "0000-01-01") << "the year wraps";
}

TEST(DateTime, SaturatingArithmetic) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  // Plain 64-bit arithmetic would overflow in the first five checks, which is undefined for signed
  // numbers; the result must stop at the nearer limit.
  EXPECT_EQ(saturating_mul(kMax / 2, 60'000), kMax);
  EXPECT_EQ(saturating_mul(-(kMax / 2), 60'000), kMin);
  EXPECT_EQ(saturating_add(kMax - 5, 10), kMax);
  EXPECT_EQ(saturating_sub(kMin + 5, 10), kMin);
  // kMin has no positive counterpart, so this subtraction cannot be done by negating the second
  // operand and adding.
  EXPECT_EQ(saturating_sub(5, kMin), kMax);
  EXPECT_EQ(saturating_add(3, 4), 7);
}

}  // namespace
}  // namespace quorvel::datetime
