/*
 * Works out the days on which a repeating rule falls, in two ways that have to agree.
 * recurrence_matches tests one day on its own, first by frequency and then by the end of the rule.
 * OccurrenceCursor walks the days in rising order and keeps its place between calls, so it can
 * count what it has given instead of computing occurrence_index each time. A change to how weeks,
 * short months or the count are treated must therefore be made in both.
 */
#include "desktop/reminders/recurrence.hpp"

#include <algorithm>
#include <limits>

namespace quorvel::reminders {

using namespace datetime;

namespace {

// An interval below 2 means every period, which also keeps a zero from reaching the divisions by
// the interval.
std::int64_t effective_interval(const RecurrenceDto& rule) { return rule.interval >= 2 ? rule.interval : 1; }

std::int64_t month_number(const YearMonthDay& c) { return c.year * 12 + (c.month - 1); }

std::int64_t months_between(Day a, Day b) { return month_number(civil_from_day(b)) - month_number(civil_from_day(a)); }

// The rule counts weekdays from Sunday as 0. Adding 6 modulo 7 makes Monday 0 and Sunday 6, and a
// 7 is taken as Sunday too.
bool has_weekday(const RecurrenceDto& rule, unsigned monday_based) {
  for (std::uint32_t w : rule.weekdays)
    if ((w + 6u) % 7u == monday_based) return true;
  return false;
}

bool frequency_holds(const RecurrenceDto& rule, Day first, Day day, std::int64_t n) {
  if (rule.freq == "daily") return (day - first) % n == 0;
  if (rule.freq == "weekly") {
    if (!has_weekday(rule, monday_weekday(day))) return false;
    return weeks_between(first, day) % n == 0;
  }
  if (rule.freq == "monthly") {
    // A series begun on the 31st matches only months that have a 31st; it is not moved to the last
    // day of a shorter month.
    if (civil_from_day(day).day != civil_from_day(first).day) return false;
    return months_between(first, day) % n == 0;
  }
  return false;
}

// The end of the rule, checked on a day that passed the frequency test.
bool within_end(const RecurrenceDto& rule, Day first, Day day) {
  if (rule.end == "until" && !rule.until.empty()) {
    if (const auto until = parse_day(rule.until); until && day > *until) return false;
    return true;
  }
  if (rule.end == "count" && rule.count > 0)
    return occurrence_index(rule, first, day) < static_cast<std::uint64_t>(rule.count);
  return true;
}

}  // namespace

bool is_recurring(const RecurrenceDto& rule) { return !rule.freq.empty() && rule.freq != "none"; }

std::vector<std::uint32_t> to_monday_weekdays(const std::vector<std::uint32_t>& weekdays) {
  std::vector<std::uint32_t> out;
  out.reserve(weekdays.size());
  for (std::uint32_t w : weekdays) out.push_back((w + 6u) % 7u);
  return out;
}

std::int64_t weeks_between(Day a, Day b) {
  // Both days go back to their Monday, so the difference is a whole number of weeks: a Sunday and
  // the Monday right after it are one week apart.
  const Day monday_a = a - monday_weekday(a);
  const Day monday_b = b - monday_weekday(b);
  return (monday_b - monday_a) / 7;
}

std::uint64_t occurrence_index(const RecurrenceDto& rule, Day first, Day day) {
  const std::int64_t n = effective_interval(rule);
  if (rule.freq == "daily") return static_cast<std::uint64_t>((day - first) / n);
  if (rule.freq == "monthly") return static_cast<std::uint64_t>(months_between(first, day) / n);
  if (rule.freq == "weekly") {
    auto set = to_monday_weekdays(rule.weekdays);
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    const std::uint32_t l = monday_weekday(first);
    const std::uint32_t h = monday_weekday(day);
    const std::int64_t q = weeks_between(first, day) / n;
    std::int64_t index = 0;
    if (q == 0) {
      index = std::count_if(set.begin(), set.end(), [&](auto s) { return l <= s && s <= h; }) - 1;
    } else {
      // Adds the days of the first week, the full weeks between and the days up to `day`. For
      // every Tuesday and Thursday, begun on a Thursday, the Tuesday two calendar weeks later
      // gives 1 + 2 * 1 + 1 - 1 = 3, as a Thursday, a Tuesday and a Thursday come before it.
      const std::int64_t from_first = std::count_if(set.begin(), set.end(), [&](auto s) { return s >= l; });
      const std::int64_t up_to_day = std::count_if(set.begin(), set.end(), [&](auto s) { return s <= h; });
      index = from_first + static_cast<std::int64_t>(set.size()) * (q - 1) + up_to_day - 1;
    }
    // A negative index means that no listed weekday lies between the first day and this one. The
    // largest value then fails the count test in within_end.
    return index < 0 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(index);
  }
  return 0;
}

bool recurrence_matches(const RecurrenceDto& rule, Day first, Day day) {
  if (day < first) return false;
  if (!is_recurring(rule)) return day == first;
  // The frequency test has to come before the end test, because occurrence_index gives a true
  // place only for a day that passes it.
  if (!frequency_holds(rule, first, day, effective_interval(rule))) return false;
  return within_end(rule, first, day);
}

OccurrenceCursor::OccurrenceCursor(const RecurrenceDto& rule, Day first) : first_(first) {
  interval_ = effective_interval(rule);
  if (!is_recurring(rule)) {
    kind_ = Kind::single;
  } else if (rule.freq == "daily") {
    kind_ = Kind::daily;
  } else if (rule.freq == "monthly") {
    kind_ = Kind::monthly;
  } else if (rule.freq == "weekly") {
    kind_ = Kind::weekly;
    for (std::uint32_t w : rule.weekdays) {
      const auto monday_based = static_cast<std::uint8_t>((w + 6u) % 7u);
      // Repeated weekdays are dropped, or a week would give the same day twice. Values modulo 7
      // leave at most seven entries.
      if (std::find(days_.begin(), days_.begin() + day_count_, monday_based) == days_.begin() + day_count_)
        days_[day_count_++] = monday_based;
    }
    // The weekly walk stops at the first day past `last`, so the days must rise within the week.
    std::sort(days_.begin(), days_.begin() + day_count_);
    if (day_count_ == 0) kind_ = Kind::never;
    monday_ = first - monday_weekday(first);
    week_start_ = monday_;
  }
  if (kind_ == Kind::monthly) {
    const auto start = civil_from_day(first);
    month_base_ = month_number(start);
    month_day_ = start.day;
  }
  // The end test of recurrence_matches, decided once.
  if (rule.end == "until" && !rule.until.empty()) {
    if (const auto until = parse_day(rule.until)) {
      end_ = End::until;
      until_ = *until;
    }
  } else if (rule.end == "count" && rule.count > 0) {
    end_ = End::count;
    count_ = static_cast<std::uint64_t>(rule.count);
  }
  done_ = kind_ == Kind::never;
}

std::size_t OccurrenceCursor::fill(Day last, std::span<Day> out) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  if (done_ || out.empty()) return 0;
  // The end test of recurrence_matches on a day that passed the frequency test, with its
  // occurrence_index; once a day fails it, every later one does.
  const End end = end_;
  const Day until = until_;
  const std::uint64_t count = count_;
  const auto ended = [=](Day day, std::uint64_t index) {
    return (end == End::until && day > until) || (end == End::count && index >= count);
  };
  std::size_t n = 0;
  switch (kind_) {
    case Kind::never:
      return 0;
    case Kind::single:
      done_ = true;
      if (first_ > last) return 0;
      out[0] = first_;
      return 1;
    case Kind::daily: {
      // The walk's state in locals: the days written to `out` could otherwise be this cursor's own.
      std::int64_t step = step_;
      std::uint64_t visits = visits_;
      while (n < out.size()) {
        const Day day = saturating_add(first_, step);
        // The step has not moved yet, so a day past `last` is met again by the next call. A sum
        // clamped to the maximum is no real day and stops the walk.
        if (day > last || day == kMax) break;
        if (ended(day, visits)) {  // the daily occurrence_index: (day - first) / interval
          done_ = true;
          break;
        }
        step = saturating_add(step, interval_);
        ++visits;
        out[n++] = day;
      }
      step_ = step;
      visits_ = visits;
      return n;
    }
    case Kind::weekly: {
      std::int64_t step = step_;
      std::uint64_t visits = visits_;
      std::size_t slot = slot_;
      Day week_start = week_start_;
      const std::size_t day_count = day_count_;
      const std::int64_t interval = interval_;
      const Day first = first_, monday = monday_;
      while (n < out.size()) {
        if (week_start > last || week_start == kMax) break;
        if (slot == day_count) {
          slot = 0;
          // The week is reckoned from the first Monday, not from the first day: with an interval
          // of 2 the step goes from 0 to 2 and the next week starts 14 days after that Monday.
          step = saturating_add(step, interval);
          week_start = saturating_add(monday, saturating_mul(step, 7));
          continue;
        }
        const Day day = week_start + days_[slot];
        if (day > last) break;  // left for a later call with a later `last`
        ++slot;
        // Days of the first week that lie before `first` are passed over without a visit, which
        // keeps `visits` equal to occurrence_index.
        if (day < first) continue;
        if (ended(day, visits)) {  // the weekly occurrence_index counts exactly the days given before
          done_ = true;
          break;
        }
        ++visits;
        out[n++] = day;
      }
      step_ = step;
      visits_ = visits;
      slot_ = slot;
      week_start_ = week_start;
      return n;
    }
    case Kind::monthly:
      while (n < out.size()) {
        const std::int64_t month = saturating_add(month_base_, step_);
        // Rounds down for months before year 0: month -1 gives year -1 and then month 12.
        const std::int64_t year = month >= 0 ? month / 12 : -((-month + 11) / 12);
        const auto month_of_year = static_cast<unsigned>(month - year * 12 + 1);
        // Stop once the month begins after `last` (or cannot be counted any further).
        if (month == kMax || year > 5'000'000 || day_from_civil(year, month_of_year, 1) > last) break;
        // A month without this day is skipped yet still uses up one of the count, since the index
        // comes from the months passed: a count of 3 from 31 January gives 31 January and 31 March
        // only.
        if (!is_valid_civil(year, month_of_year, month_day_)) {
          step_ = saturating_add(step_, interval_);
          continue;
        }
        const Day day = day_from_civil(year, month_of_year, month_day_);
        if (day > last) break;
        if (ended(day, static_cast<std::uint64_t>(step_ / interval_))) {  // months from the first, by the interval
          done_ = true;
          break;
        }
        step_ = saturating_add(step_, interval_);
        out[n++] = day;
      }
      return n;
  }
  return n;
}

std::optional<Day> OccurrenceCursor::next(Day last) {
  Day day = 0;
  if (fill(last, std::span<Day>(&day, 1)) == 0) return std::nullopt;
  return day;
}

// An upper limit on the days up to `last`, counted from the first day and not from where the
// cursor stands. It moves nothing, so it can be asked at any point of the walk.
std::uint64_t OccurrenceCursor::bound(Day last) const {
  if (end_ == End::until) last = std::min(last, until_);
  if (kind_ == Kind::never || last < first_) return 0;
  const auto periods = [&](std::int64_t span) { return static_cast<std::uint64_t>(span / interval_) + 1; };
  std::uint64_t n = 1;
  switch (kind_) {
    case Kind::never:
    case Kind::single:
      return 1;
    case Kind::daily:
      n = periods(saturating_sub(last, first_));
      break;
    case Kind::weekly:
      // Takes whole weeks times weekdays, so it can exceed the real number: for Monday and
      // Wednesday, begun on a Wednesday and asked up to the next Monday, it gives 2 * 2 = 4 where
      // 2 days fall.
      n = saturating_mul(static_cast<std::int64_t>(periods(saturating_sub(last, monday_) / 7)),
                         static_cast<std::int64_t>(day_count_));
      break;
    case Kind::monthly:
      n = periods(saturating_sub(month_number(civil_from_day(last)), month_base_));
      break;
  }
  return end_ == End::count ? std::min(n, count_) : n;
}

}  // namespace quorvel::reminders
