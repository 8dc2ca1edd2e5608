#include "desktop/reminders/recurrence.hpp"

#include <algorithm>
#include <limits>

namespace quorvel::reminders {

using namespace datetime;

namespace {

std::int64_t effective_interval(const RecurrenceDto& rule) { return rule.interval >= 2 ? rule.interval : 1; }

std::int64_t month_number(const YearMonthDay& c) { return c.year * 12 + (c.month - 1); }

std::int64_t months_between(Day a, Day b) { return month_number(civil_from_day(b)) - month_number(civil_from_day(a)); }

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
      const std::int64_t from_first = std::count_if(set.begin(), set.end(), [&](auto s) { return s >= l; });
      const std::int64_t up_to_day = std::count_if(set.begin(), set.end(), [&](auto s) { return s <= h; });
      index = from_first + static_cast<std::int64_t>(set.size()) * (q - 1) + up_to_day - 1;
    }
    return index < 0 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(index);
  }
  return 0;
}

bool recurrence_matches(const RecurrenceDto& rule, Day first, Day day) {
  if (day < first) return false;
  if (!is_recurring(rule)) return day == first;
  if (!frequency_holds(rule, first, day, effective_interval(rule))) return false;
  return within_end(rule, first, day);
}

OccurrenceCursor::OccurrenceCursor(const RecurrenceDto& rule, Day first) : rule_(rule), first_(first) {
  interval_ = effective_interval(rule);
  if (!is_recurring(rule)) {
    kind_ = Kind::single;
  } else if (rule.freq == "daily") {
    kind_ = Kind::daily;
  } else if (rule.freq == "monthly") {
    kind_ = Kind::monthly;
  } else if (rule.freq == "weekly") {
    kind_ = Kind::weekly;
    days_ = to_monday_weekdays(rule.weekdays);
    std::sort(days_.begin(), days_.end());
    days_.erase(std::unique(days_.begin(), days_.end()), days_.end());
    if (days_.empty()) kind_ = Kind::never;
  }
  done_ = kind_ == Kind::never;
}

std::optional<Day> OccurrenceCursor::next_candidate(Day last) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  switch (kind_) {
    case Kind::never:
      return std::nullopt;
    case Kind::single:
      done_ = true;
      if (first_ > last) return std::nullopt;
      return first_;
    case Kind::daily: {
      const Day day = saturating_add(first_, step_);
      if (day > last || day == kMax) return std::nullopt;
      step_ = saturating_add(step_, interval_);
      return day;
    }
    case Kind::weekly: {
      const Day monday = first_ - monday_weekday(first_);
      for (;;) {
        const Day week_start = saturating_add(monday, saturating_mul(step_, 7));
        if (week_start > last || week_start == kMax) return std::nullopt;
        while (slot_ < days_.size()) {
          const Day day = week_start + days_[slot_];
          if (day > last) return std::nullopt;  // left for a later call with a later `last`
          ++slot_;
          if (day >= first_) return day;
        }
        slot_ = 0;
        step_ = saturating_add(step_, interval_);
      }
    }
    case Kind::monthly: {
      const auto start = civil_from_day(first_);
      const std::int64_t base = month_number(start);
      for (;;) {
        const std::int64_t month = saturating_add(base, step_);
        const std::int64_t year = month >= 0 ? month / 12 : -((-month + 11) / 12);
        const auto month_of_year = static_cast<unsigned>(month - year * 12 + 1);
        // Stop once the month begins after `last` (or cannot be counted any further).
        if (month == kMax || year > 5'000'000 || day_from_civil(year, month_of_year, 1) > last) return std::nullopt;
        if (!is_valid_civil(year, month_of_year, start.day)) {
          step_ = saturating_add(step_, interval_);
          continue;
        }
        const Day day = day_from_civil(year, month_of_year, start.day);
        if (day > last) return std::nullopt;
        step_ = saturating_add(step_, interval_);
        return day;
      }
    }
  }
  return std::nullopt;
}

std::optional<Day> OccurrenceCursor::next(Day last) {
  if (done_) return std::nullopt;
  const auto day = next_candidate(last);
  if (!day) return std::nullopt;
  if (kind_ != Kind::single && !within_end(rule_, first_, *day)) {
    // An until day passed or the count used up: every later day fails the same way.
    done_ = true;
    return std::nullopt;
  }
  return day;
}

}  // namespace quorvel::reminders
