#pragma once
// RRULE values and their expansion over wall-clock times of the rule's own zone. Times are seconds
// counted from 1970-01-01 00:00 of a wall clock; days are counted from the same day.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quorvel::ical {

using WallSeconds = std::int64_t;

struct WeekdayNum {
  std::int32_t ordinal = 0;  // 0: every such weekday of the period
  unsigned weekday = 0;      // 0 = Monday ... 6 = Sunday
  bool operator==(const WeekdayNum&) const = default;
};

// An UNTIL value as written: a day, a wall time, or (utc) an instant.
struct RuleUntil {
  WallSeconds value = 0;
  bool is_date = false;
  bool utc = false;
  bool operator==(const RuleUntil&) const = default;
};

struct RecurrenceRule {
  enum class Freq { secondly, minutely, hourly, daily, weekly, monthly, yearly };
  Freq freq = Freq::daily;
  std::int64_t interval = 1;
  std::optional<std::int64_t> count;
  std::optional<RuleUntil> until;
  std::vector<WeekdayNum> by_day;
  std::vector<std::int32_t> by_month_day, by_month, by_year_day, by_week_no, by_set_pos, by_hour, by_minute,
      by_second;
  unsigned week_start = 0;  // Monday
  bool operator==(const RecurrenceRule&) const = default;
};

// The rule an RRULE value writes; none without a FREQ or with a part that cannot be read.
std::optional<RecurrenceRule> parse_recurrence_rule(std::string_view value);

// Whether expansion can follow the rule; others (HOURLY and finer, BYWEEKNO) keep only DTSTART.
bool is_expandable(const RecurrenceRule& rule);

// Bounds of one expansion.
struct ExpansionLimits {
  WallSeconds last = INT64_MAX;              // no occurrence after this wall time is made
  std::optional<WallSeconds> until;          // the rule's UNTIL as a wall time of its zone, included
  WallSeconds skip_before = INT64_MIN;       // occurrences before may be left out when COUNT does not need them
  std::size_t max_occurrences = SIZE_MAX;    // at most this many are made
};

// The occurrences of `rule` from `dtstart` in increasing order: DTSTART always first, COUNT counting
// every occurrence made, UNTIL as given in `limits`. A rule that is_expandable refuses gives DTSTART.
std::vector<WallSeconds> expand_rule(const RecurrenceRule& rule, WallSeconds dtstart, const ExpansionLimits& limits);

// A DATE ("YYYYMMDD") or DATE-TIME ("YYYYMMDDTHHMMSS", "Z" after it in `utc`) value.
struct IcsTime {
  WallSeconds value = 0;
  bool is_date = false;
  bool utc = false;
};
std::optional<IcsTime> parse_ics_time(std::string_view value);

}  // namespace quorvel::ical
