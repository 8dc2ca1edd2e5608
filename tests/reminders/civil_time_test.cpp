/*
 * Checks day numbers counted from 1970-01-01, the texts that are read into them and written from
 * them, and arithmetic that stops at the ends of the 64-bit range. Dates before 1970 come up
 * repeatedly because their numbers are negative, where plain division and remainder round the
 * wrong way.
 */
#include "desktop/reminders/civil_time.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quorvel::reminders {
namespace {

TEST(CivilTime, DaysRoundTripAndWeekdays) {
  // The range runs from before year 1 to beyond year 10000. The step of 97 shares no factor with
  // 7, so the samples move through all the weekdays.
  for (Day d = -800'000; d <= 3'000'000; d += 97) {
    const auto c = civil_from_day(d);
    ASSERT_EQ(day_from_civil(c.year, c.month, c.day), d);
  }
  EXPECT_EQ(format_day(0), "1970-01-01");
  EXPECT_EQ(sunday_weekday(*parse_day("2026-03-01")), 0u);
  EXPECT_EQ(monday_weekday(*parse_day("2026-03-02")), 0u);
  EXPECT_EQ(sunday_weekday(*parse_day("1969-12-31")), 3u);
}

TEST(CivilTime, WholeTextPatterns) {
  struct Case {
    const char* text;
    // A text fits at most one of the first three patterns, while due accepts each of them.
    bool day, minute, second, due;
  };
  const Case cases[] = {
      {"2026-03-05", true, false, false, true},
      {"2026-03-05T09:30", false, true, false, true},
      {"2026-03-05T09:30:15", false, false, true, true},
      {"2026-03-05T09:30Z", false, false, false, false},
      {"2026-03-05 09:30", false, false, false, false},
      {"2026-3-05", false, false, false, false},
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
  EXPECT_EQ(parse_due_day("2026-03-05T23:59:59"), parse_day("2026-03-05"));
  EXPECT_EQ(parse_clock_minutes("18:00"), 18 * 60);
  EXPECT_FALSE(parse_clock_minutes("9:00"));
  EXPECT_FALSE(parse_clock_minutes("09:00:00"));
}

TEST(CivilTime, Formats) {
  // The 59 seconds are cut off, not rounded up to 09:08.
  const LocalMs t = *parse_second_time("2026-03-05T09:07:59");
  EXPECT_EQ(format_minute_time(t), "2026-03-05T09:07");
  EXPECT_EQ(format_compact_minute(t), "202603050907");
  EXPECT_EQ(format_compact_day(day_of(t)), "20260305");
  EXPECT_EQ(format_day_month(day_of(t)), "05/03");
  // One minute before 1970 is a negative time, so its day must round down to -1, not to 0.
  EXPECT_EQ(format_minute_time(*parse_minute_time("1969-12-31T23:59")), "1969-12-31T23:59");
}

TEST(CivilTime, SaturatingArithmetic) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(saturating_mul(kMax / 2, 60'000), kMax);
  EXPECT_EQ(saturating_mul(-(kMax / 2), 60'000), kMin);
  EXPECT_EQ(saturating_add(kMax - 5, 10), kMax);
  EXPECT_EQ(saturating_sub(kMin + 5, 10), kMin);
  // The true result is 5 + 2^63, and negating kMin first would itself overflow.
  EXPECT_EQ(saturating_sub(5, kMin), kMax);
  EXPECT_EQ(saturating_add(3, 4), 7);
}

}  // namespace
}  // namespace quorvel::reminders
