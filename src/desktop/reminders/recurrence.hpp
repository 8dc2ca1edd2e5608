#pragma once
// The repetition rule of tasks and calendar events: does a series that begins on a given day occur on
// another day? All days are local calendar days without a time of day.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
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
// looking at the days in between; it ends as soon as no later day can match. The rule is read once,
// when the cursor is made.
class OccurrenceCursor {
 public:
  OccurrenceCursor(const RecurrenceDto& rule, datetime::Day first);
  // The next occurring day that is not after `last`, or none when there is no further one up to it.
  std::optional<datetime::Day> next(datetime::Day last);
  // The next occurring days not after `last`, as many as `out` holds: how many were written. Fewer
  // mean there is no further one up to `last`.
  std::size_t fill(datetime::Day last, std::span<datetime::Day> out);
  // At most how many days a fresh cursor gives up to `last` (room to reserve, not a count).
  std::uint64_t bound(datetime::Day last) const;

 private:

  enum class Kind { single, daily, weekly, monthly, never };
  enum class End { none, until, count };
  datetime::Day first_;
  Kind kind_ = Kind::never;
  std::int64_t interval_ = 1;
  End end_ = End::none;
  datetime::Day until_ = 0;     // End::until: the last day that may occur
  std::uint64_t count_ = 0;     // End::count: how many occurrences there are
  std::uint64_t visits_ = 0;    // daily and weekly: how many days were given so far
  bool done_ = false;
  std::int64_t step_ = 0;       // day, week or month number of the current period
  datetime::Day monday_ = 0;    // weekly: the Monday of the first day's week
  datetime::Day week_start_ = 0;  // weekly: the Monday of week step_
  std::int64_t month_base_ = 0;   // monthly: the first day's month number
  unsigned month_day_ = 1;        // monthly: the first day's day of the month
  std::array<std::uint8_t, 7> days_{};  // weekly: sorted, unique Monday-based weekdays
  std::size_t day_count_ = 0;
  std::size_t slot_ = 0;        // weekly: next weekday of the current week
};

}  // namespace quorvel::reminders
