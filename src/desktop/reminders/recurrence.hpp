#pragma once
// The repetition rule of tasks and calendar events: does a series that begins on a given day occur on
// another day? All days are local calendar days without a time of day.
#include <cstdint>
#include <optional>
#include <vector>

#include "datetime/date_time.hpp"
#include "records/records.hpp"

namespace quorvel::reminders {

// Whether the series of `rule` beginning on `first` occurs on `day`.
bool recurrence_matches(const RecurrenceDto& rule, datetime::Day first, datetime::Day day);

// Zero-based index of `day` among the occurrences of the series from `first` on; meaningful only on
// a day that passes the rule's frequency test. The largest value stands for "before the first".
std::uint64_t occurrence_index(const RecurrenceDto& rule, datetime::Day first, datetime::Day day);

// Whole weeks from the Monday of a's week to the Monday of b's week.
std::int64_t weeks_between(datetime::Day a, datetime::Day b);

// Sunday-based weekday numbers (0 = Sunday) to Monday-based ones (0 = Monday): (w + 6) mod 7 on the
// unsigned 32-bit value; order and repeats are kept.
std::vector<std::uint32_t> to_monday_weekdays(const std::vector<std::uint32_t>& weekdays);

// True when the rule has a frequency of its own (neither empty nor "none").
bool is_recurring(const RecurrenceDto& rule);

// Visits, in day order, exactly the days on which recurrence_matches(rule, first, day) holds, without
// looking at the days in between; it ends as soon as no later day can match.
class OccurrenceCursor {
 public:
  OccurrenceCursor(const RecurrenceDto& rule, datetime::Day first);
  // The next occurring day that is not after `last`, or none when there is no further one up to it.
  std::optional<datetime::Day> next(datetime::Day last);

 private:
  std::optional<datetime::Day> next_candidate(datetime::Day last);

  enum class Kind { single, daily, weekly, monthly, never };
  const RecurrenceDto& rule_;
  datetime::Day first_;
  Kind kind_ = Kind::never;
  std::int64_t interval_ = 1;
  bool done_ = false;
  std::int64_t step_ = 0;             // day, week or month number of the current period
  std::vector<std::uint32_t> days_;   // weekly: sorted, unique Monday-based weekdays
  std::size_t slot_ = 0;              // weekly: next weekday of the current week
};

}  // namespace quorvel::reminders
