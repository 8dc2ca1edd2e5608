/*
 * Reads RRULE text and expands it into a sorted list of occurrences. parse_recurrence_rule builds
 * the rule, is_expandable says whether its kind is covered, and expand_rule asks an Expander for
 * one period after another (day, week, month or year) while it applies the count and the limits.
 * All arithmetic is in wall-clock seconds without any zone. expand_rule does not look at the
 * rule's own UNTIL, so a caller must pass that bound in `limits.until`, on the same clock as
 * `dtstart`.
 */
#include "ical/recurrence.hpp"

#include <algorithm>
#include <limits>

#include "datetime/date_time.hpp"
#include "ical/content_lines.hpp"
#include "text/text.hpp"

namespace quorvel::ical {

namespace {

using datetime::civil_from_day;
using datetime::Day;
using datetime::day_from_civil;
using datetime::monday_weekday;

// Wall-clock days all have this length; clock changes play no part here.
constexpr std::int64_t kSecondsPerDay = 86'400;
// Years past this one are never expanded: the written forms keep four digits.
constexpr std::int64_t kLastYear = 9999;
// A rule whose periods give nothing this many times in a row gives nothing more (BYMONTHDAY=30 in
// February only, a 5th Monday every 12 months of a leap-year pattern needs far fewer).
constexpr int kMaxEmptyPeriods = 4000;

// The index counts from Monday = 0, the same numbering monday_weekday gives, so the two can be
// compared directly.
std::optional<unsigned> weekday_of_code(std::string_view code) {
  static constexpr std::string_view codes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
  for (unsigned i = 0; i < 7; ++i)
    if (text::iequals(code, codes[i])) return i;
  return std::nullopt;
}

bool read_int_list(std::string_view value, std::int32_t lo, std::int32_t hi, bool allow_zero,
                   std::vector<std::int32_t>& out) {
  // One bad piece makes the whole list fail, though pieces around it may already be in `out`; the
  // caller then discards the rule. Zero is refused for lists that count positions, which start at
  // 1 or -1, and allowed for hours, minutes and seconds.
  bool ok = true;
  for_each_piece(value, ',', [&](std::string_view piece) {
    long long n = 0;
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    if (!text::parse_i64(text::trim(piece), n) || n < lo || n > hi || (!allow_zero && n == 0)) {
      ok = false;
      return;
    }
    out.push_back(static_cast<std::int32_t>(n));
  });
  return ok;
}

std::int64_t days_in_month(std::int64_t year, unsigned month) {
  static constexpr unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // `month` must be 1 to 12, as it indexes the table.
  return month == 2 && leap ? 29 : lengths[month - 1];
}

bool contains(const std::vector<std::int32_t>& list, std::int64_t v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// Whether `day` of a span [first, first + length) is one of the span's day numbers (negative from its end).
bool matches_index(const std::vector<std::int32_t>& list, std::int64_t index, std::int64_t length) {
  // `index` counts from 0 while the list counts from 1 or from -1 backwards. In a month of 31
  // days, index 30 matches both 31 (31 - 1) and -1 (31 - 1).
  for (const std::int32_t n : list)
    if ((n > 0 && n - 1 == index) || (n < 0 && length + n == index)) return true;
  return false;
}

// Whether `day` is one of the BYDAY weekdays; ordinals count such weekdays in [first, first + length).
bool matches_by_day(const std::vector<WeekdayNum>& list, Day day, Day first, std::int64_t length) {
  const unsigned wd = monday_weekday(day);
  for (const WeekdayNum& w : list) {
    if (w.weekday != wd) continue;
    if (w.ordinal == 0) return true;
    // For the 15th of a 31-day month, 14 / 7 + 1 = 3, the third such weekday, and 16 / 7 + 1 = 3,
    // also the third from the end.
    const std::int64_t nth = (day - first) / 7 + 1;
    const std::int64_t from_end = (first + length - 1 - day) / 7 + 1;
    if (w.ordinal > 0 ? nth == w.ordinal : from_end == -w.ordinal) return true;
  }
  return false;
}

// Produces a rule's candidates one period at a time. What depends on DTSTART is worked out once in
// the constructor, and the buffers are reused from call to call, so an Expander serves one
// expansion at a time.
class Expander {
 public:
  Expander(const RecurrenceRule& rule, WallSeconds dtstart) : rule_(rule) {
    start_day_ = datetime::day_of(dtstart * 1000);
    const auto ymd = civil_from_day(start_day_);
    start_year_ = ymd.year;
    start_month_ = ymd.month;
    start_mday_ = ymd.day;
    start_wday_ = monday_weekday(start_day_);
    // Passes on the seconds since midnight of the start.
    make_times(dtstart - start_day_ * kSecondsPerDay);
  }

  // The period that holds `wall`, counted in whole intervals from DTSTART's period.
  std::int64_t period_index_at(WallSeconds wall) const {
    const Day d = datetime::day_of(wall * 1000);
    std::int64_t units = 0;
    switch (rule_.freq) {
      case RecurrenceRule::Freq::daily: units = d - start_day_; break;
      // Both week starts fall on the same weekday, so their distance divides by 7 exactly.
      case RecurrenceRule::Freq::weekly: units = (week_start(d) - week_start(start_day_)) / 7; break;
      case RecurrenceRule::Freq::monthly: {
        const auto ymd = civil_from_day(d);
        // From November 2023 to February 2024 this is 12 + (2 - 11) = 3 months.
        units = (ymd.year - start_year_) * 12 + (static_cast<std::int64_t>(ymd.month) - start_month_);
        break;
      }
      default: units = civil_from_day(d).year - start_year_; break;
    }
    // Anything before the start belongs to period 0. With INTERVAL=2, a day five weeks on gives 5
    // / 2 = 2, the period that starts four weeks after the first.
    return units <= 0 ? 0 : units / rule_.interval;
  }

  // The candidates of the index-th period, sorted; false once the period lies past the calendar.
  bool period(std::int64_t index, std::vector<WallSeconds>& out) {
    out.clear();
    days_.clear();
    // A huge INTERVAL would overflow a plain product; the saturated value instead runs into the
    // year checks below.
    const std::int64_t step = datetime::saturating_mul(index, rule_.interval);
    switch (rule_.freq) {
      case RecurrenceRule::Freq::daily: {
        const Day d = datetime::saturating_add(start_day_, step);
        if (civil_from_day(d).year > kLastYear) return false;
        if (day_filters(d)) days_.push_back(d);
        break;
      }
      case RecurrenceRule::Freq::weekly: {
        const Day first = datetime::saturating_add(week_start(start_day_), datetime::saturating_mul(step, 7));
        if (civil_from_day(first).year > kLastYear) return false;
        for (Day d = first; d < first + 7; ++d) {
          const unsigned wd = monday_weekday(d);
          // Without BYDAY a weekly rule falls on the start's weekday. Ordinals are not looked at
          // here.
          const bool wanted = rule_.by_day.empty()
                                  ? wd == start_wday_
                                  : std::any_of(rule_.by_day.begin(), rule_.by_day.end(),
                                                [&](const WeekdayNum& w) { return w.weekday == wd; });
          // Checked day by day because one week can lie in two months.
          if (wanted && month_filter(d)) days_.push_back(d);
        }
        break;
      }
      case RecurrenceRule::Freq::monthly: {
        // Months are counted from 0 so that division carries into the year: November plus 3 is 10
        // + 3 = 13, giving one year on and 13 % 12 + 1 = 2, February.
        const std::int64_t months = datetime::saturating_add(start_month_ - 1, step);
        const std::int64_t year = start_year_ + months / 12;
        if (year > kLastYear) return false;
        month_days(year, static_cast<unsigned>(months % 12 + 1));
        break;
      }
      // Yearly rules end up here; expand_rule keeps the finer frequencies away by asking
      // is_expandable first.
      default: {
        const std::int64_t year = datetime::saturating_add(start_year_, step);
        if (year > kLastYear) return false;
        year_days(year);
        break;
      }
    }
    // Days and times are both ascending, so the result is sorted without further work. expand_rule
    // depends on that order when it stops at the first candidate past a limit.
    for (const Day d : days_)
      for (const std::int64_t t : times_) out.push_back(d * kSecondsPerDay + t);
    // Comes last because BYSETPOS picks from the complete set of the period, times included.
    if (!rule_.by_set_pos.empty()) set_positions(out);
    return true;
  }

 private:
  Day week_start(Day d) const {
    // Days to step back to the week's first day. For a Wednesday (2) and weeks from Sunday (6), (2
    // - 6 + 7) % 7 = 3; adding 7 keeps the remainder from going negative.
    const std::int64_t back = (static_cast<std::int64_t>(monday_weekday(d)) - rule_.week_start + 7) % 7;
    return d - back;
  }

  void make_times(std::int64_t start_time) {
    std::vector<std::int32_t> hours = rule_.by_hour, minutes = rule_.by_minute, seconds = rule_.by_second;
    // A part the rule leaves out comes from DTSTART. A start at 09:30:15 is 34,215 seconds, which
    // gives 9, 30 and 15; with BYHOUR=9,14 the times are 09:30:15 and 14:30:15.
    if (hours.empty()) hours.push_back(static_cast<std::int32_t>(start_time / 3600));
    if (minutes.empty()) minutes.push_back(static_cast<std::int32_t>(start_time / 60 % 60));
    if (seconds.empty()) seconds.push_back(static_cast<std::int32_t>(start_time % 60));
    for (const auto h : hours)
      for (const auto m : minutes)
        for (const auto s : seconds) times_.push_back(h * 3600 + m * 60 + s);
    // The lists may come in any order and repeat values, and seconds 59 and 60 fall together after
    // parsing, so the times are sorted and made unique.
    std::sort(times_.begin(), times_.end());
    times_.erase(std::unique(times_.begin(), times_.end()), times_.end());
  }

  bool month_filter(Day d) const {
    return rule_.by_month.empty() || contains(rule_.by_month, civil_from_day(d).month);
  }

  // The filters a DAILY rule applies to its one day.
  bool day_filters(Day d) const {
    // A day turned down here makes an empty period. A daily rule with BYMONTH=1 has up to 335 of
    // them in a row, well under kMaxEmptyPeriods.
    const auto ymd = civil_from_day(d);
    if (!rule_.by_month.empty() && !contains(rule_.by_month, ymd.month)) return false;
    if (!rule_.by_month_day.empty() &&
        !matches_index(rule_.by_month_day, ymd.day - 1, days_in_month(ymd.year, ymd.month)))
      return false;
    if (!rule_.by_day.empty() &&
        std::none_of(rule_.by_day.begin(), rule_.by_day.end(),
                     [&](const WeekdayNum& w) { return w.weekday == monday_weekday(d); }))
      return false;
    if (!rule_.by_year_day.empty()) {
      const Day jan1 = day_from_civil(ymd.year, 1, 1);
      if (!matches_index(rule_.by_year_day, d - jan1, day_from_civil(ymd.year + 1, 1, 1) - jan1)) return false;
    }
    return true;
  }

  // The days of one month: BYMONTHDAY and BYDAY (ordinals within the month) together, or DTSTART's
  // day of the month when neither is given (a month without it gives none).
  void month_days(std::int64_t year, unsigned month) {
    // Serves yearly rules too: year_days calls this for all twelve months and leaves it to this
    // test to drop the unwanted ones.
    if (!rule_.by_month.empty() && !contains(rule_.by_month, month)) return;
    const Day first = day_from_civil(year, month, 1);
    const std::int64_t length = days_in_month(year, month);
    if (rule_.by_month_day.empty() && rule_.by_day.empty()) {
      if (static_cast<std::int64_t>(start_mday_) <= length) days_.push_back(first + start_mday_ - 1);
      return;
    }
    if (rule_.by_month_day.empty()) {
      // Weekdays alone: each one's days are found from the month's first and last day.
      const std::size_t before = days_.size();
      const unsigned first_wd = monday_weekday(first);
      const Day last = first + length - 1;
      const unsigned last_wd = monday_weekday(last);
      for (const WeekdayNum& w : rule_.by_day) {
        // If the month starts on a Wednesday (2), the first Monday (0) is (0 - 2 + 7) % 7 = 5 days
        // later, on the 6th. If it ends on a Friday (4), the last Monday is 4 days before the end.
        const Day first_such = first + (static_cast<std::int64_t>(w.weekday) - first_wd + 7) % 7;
        const Day last_such = last - (static_cast<std::int64_t>(last_wd) - w.weekday + 7) % 7;
        if (w.ordinal == 0) {
          for (Day d = first_such; d <= last; d += 7) days_.push_back(d);
        } else {
          // 2MO is one week after the first Monday, and -1MO is the last Monday itself. A fifth
          // Monday the month does not have falls outside it and is dropped below.
          const Day d = w.ordinal > 0 ? first_such + 7 * (w.ordinal - 1) : last_such - 7 * (-w.ordinal - 1);
          if (d >= first && d <= last) days_.push_back(d);
        }
      }
      // The rule's weekdays can come in any order and name the same day twice, as MO and 1MO do.
      std::sort(days_.begin() + static_cast<std::ptrdiff_t>(before), days_.end());
      days_.erase(std::unique(days_.begin() + static_cast<std::ptrdiff_t>(before), days_.end()), days_.end());
      return;
    }
    for (Day d = first; d < first + length; ++d) {
      if (!matches_index(rule_.by_month_day, d - first, length)) continue;
      // A day must pass both lists: BYMONTHDAY=13 with BYDAY=FR gives only a Friday the 13th.
      if (!rule_.by_day.empty() && !matches_by_day(rule_.by_day, d, first, length)) continue;
      days_.push_back(d);
    }
  }

  void year_days(std::int64_t year) {
    const Day jan1 = day_from_civil(year, 1, 1);
    const std::int64_t length = day_from_civil(year + 1, 1, 1) - jan1;
    // BYYEARDAY picks the days by itself, and the other parts only thin them out; ordinals in
    // BYDAY then count within the year.
    if (!rule_.by_year_day.empty()) {
      for (Day d = jan1; d < jan1 + length; ++d) {
        if (!matches_index(rule_.by_year_day, d - jan1, length)) continue;
        const auto ymd = civil_from_day(d);
        if (!rule_.by_month.empty() && !contains(rule_.by_month, ymd.month)) continue;
        if (!rule_.by_month_day.empty() &&
            !matches_index(rule_.by_month_day, ymd.day - 1, days_in_month(year, ymd.month)))
          continue;
        if (!rule_.by_day.empty() && !matches_by_day(rule_.by_day, d, jan1, length)) continue;
        days_.push_back(d);
      }
      return;
    }
    if (!rule_.by_day.empty() && rule_.by_month.empty() && rule_.by_month_day.empty()) {
      // Weekdays of the whole year; ordinals count within the year.
      for (Day d = jan1; d < jan1 + length; ++d)
        if (matches_by_day(rule_.by_day, d, jan1, length)) days_.push_back(d);
      return;
    }
    if (rule_.by_month.empty() && rule_.by_month_day.empty() && rule_.by_day.empty()) {
      // With no part to choose days, the rule repeats the start's month and day. A start on 29
      // February gives nothing in common years.
      month_days(year, start_month_);
      return;
    }
    // Going through the months in order keeps `days_` sorted. Here BYDAY ordinals count within
    // each month, so BYMONTH=3 with BYDAY=-1SU means the last Sunday of March.
    for (unsigned m = 1; m <= 12; ++m) month_days(year, m);
  }

  void set_positions(std::vector<WallSeconds>& set) {
    std::vector<WallSeconds>& chosen = chosen_;
    chosen.clear();
    const auto n = static_cast<std::int64_t>(set.size());
    for (const std::int32_t pos : rule_.by_set_pos) {
      // In a set of five, position 1 becomes index 0 and -1 becomes 4; position 6 becomes 5 and is
      // dropped as out of range.
      const std::int64_t at = pos > 0 ? pos - 1 : n + pos;
      if (at >= 0 && at < n) chosen.push_back(set[static_cast<std::size_t>(at)]);
    }
    // BYSETPOS=-1,1 would come out backwards, and in a set of one both positions pick the same
    // entry.
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    // Swapping hands the result over without copying and leaves the old storage in `chosen_` for
    // the next period.
    set.swap(chosen);
  }

  // Held by reference, so the rule must outlive the Expander.
  const RecurrenceRule& rule_;
  Day start_day_ = 0;
  std::int64_t start_year_ = 1970;
  unsigned start_month_ = 1, start_mday_ = 1, start_wday_ = 0;
  std::vector<std::int64_t> times_;
  std::vector<Day> days_;
  std::vector<WallSeconds> chosen_;  // set_positions' room
};

}  // namespace

std::optional<IcsTime> parse_ics_time(std::string_view value) {
  value = text::trim(value);
  IcsTime t;
  if (value.size() >= 15 && value[8] == 'T') {
    const auto wall = datetime::parse_basic_date_time(value.substr(0, 15));
    if (!wall) return std::nullopt;
    const std::string_view rest = value.substr(15);
    // After the seconds nothing but a Z may follow, in either case; other text makes the value
    // unreadable.
    if (!rest.empty() && !text::iequals(rest, "Z")) return std::nullopt;
    t.value = *wall / 1000;
    // The flag only records the Z. `value` keeps the digits as written, and converting them is up
    // to the caller.
    t.utc = !rest.empty();
    return t;
  }
  if (value.size() != 8) return std::nullopt;
  const auto day = datetime::parse_basic_day(value);
  if (!day) return std::nullopt;
  t.value = *day * kSecondsPerDay;
  t.is_date = true;
  return t;
}

std::optional<RecurrenceRule> parse_recurrence_rule(std::string_view value) {
  RecurrenceRule rule;
  bool ok = true, has_freq = false;
  for_each_piece(text::trim(value), ';', [&](std::string_view part) {
    // After the first bad part the rest is ignored, since the whole rule will be refused. Empty
    // parts are allowed, so a trailing semicolon does no harm.
    if (!ok || part.empty()) return;
    const std::size_t eq = part.find('=');
    if (eq == std::string_view::npos) {
      ok = false;
      return;
    }
    const std::string_view key = text::trim(part.substr(0, eq));
    const std::string_view v = text::trim(part.substr(eq + 1));
    long long n = 0;
    if (text::iequals(key, "FREQ")) {
      static constexpr std::pair<std::string_view, RecurrenceRule::Freq> freqs[] = {
          {"SECONDLY", RecurrenceRule::Freq::secondly}, {"MINUTELY", RecurrenceRule::Freq::minutely},
          {"HOURLY", RecurrenceRule::Freq::hourly},     {"DAILY", RecurrenceRule::Freq::daily},
          {"WEEKLY", RecurrenceRule::Freq::weekly},     {"MONTHLY", RecurrenceRule::Freq::monthly},
          {"YEARLY", RecurrenceRule::Freq::yearly}};
      has_freq = false;
      for (const auto& [name, freq] : freqs)
        if (text::iequals(v, name)) {
          rule.freq = freq;
          has_freq = true;
        }
      ok = has_freq;
    } else if (text::iequals(key, "INTERVAL")) {
      // An interval of at least 1 is also what period_index_at needs, because it divides by it.
      ok = text::parse_i64(v, n) && n >= 1;
      rule.interval = n;
    } else if (text::iequals(key, "COUNT")) {
      ok = text::parse_i64(v, n) && n >= 1;
      rule.count = n;
    } else if (text::iequals(key, "UNTIL")) {
      const auto t = parse_ics_time(v);
      ok = t.has_value();
      if (t) rule.until = RuleUntil{t->value, t->is_date, t->utc};
    } else if (text::iequals(key, "BYDAY")) {
      for_each_piece(v, ',', [&](std::string_view item) {
        item = text::trim(item);
        std::size_t run = 0;
        // Splits an item such as -1MO into its number, -1, and its weekday code, MO.
        while (run < item.size() && (item[run] == '+' || item[run] == '-' || (item[run] >= '0' && item[run] <= '9')))
          ++run;
        const auto wd = weekday_of_code(item.substr(run));
        std::string_view ord = item.substr(0, run);
        if (!ord.empty() && ord.front() == '+') ord.remove_prefix(1);
        long long o = 0;
        // A plain code leaves the ordinal at 0, which means every such weekday; a written 0 is
        // therefore refused. No year has more than 53 of one weekday.
        if (!wd || (run > 0 && (!text::parse_i64(ord, o) || o == 0 || o < -53 || o > 53))) {
          ok = false;
          return;
        }
        rule.by_day.push_back(WeekdayNum{static_cast<std::int32_t>(o), *wd});
      });
    } else if (text::iequals(key, "BYMONTHDAY")) {
      ok = read_int_list(v, -31, 31, false, rule.by_month_day);
    } else if (text::iequals(key, "BYMONTH")) {
      ok = read_int_list(v, 1, 12, false, rule.by_month);
    } else if (text::iequals(key, "BYYEARDAY")) {
      ok = read_int_list(v, -366, 366, false, rule.by_year_day);
    } else if (text::iequals(key, "BYWEEKNO")) {
      ok = read_int_list(v, -53, 53, false, rule.by_week_no);
    } else if (text::iequals(key, "BYSETPOS")) {
      ok = read_int_list(v, -366, 366, false, rule.by_set_pos);
    } else if (text::iequals(key, "BYHOUR")) {
      ok = read_int_list(v, 0, 23, true, rule.by_hour);
    } else if (text::iequals(key, "BYMINUTE")) {
      ok = read_int_list(v, 0, 59, true, rule.by_minute);
    } else if (text::iequals(key, "BYSECOND")) {
      ok = read_int_list(v, 0, 60, true, rule.by_second);
      // Second 60 is pulled back to 59, or 23:59:60 would land on the next day.
      for (auto& s : rule.by_second) s = std::min(s, 59);
    } else if (text::iequals(key, "WKST")) {
      const auto wd = weekday_of_code(v);
      ok = wd.has_value();
      rule.week_start = wd.value_or(0);
    }
    // Other parts (X-names, RSCALE, SKIP) are left to the reader's defaults.
  });
  if (!ok || !has_freq) return std::nullopt;
  return rule;
}

bool is_expandable(const RecurrenceRule& rule) {
  // Relies on the enum listing the finer frequencies before `daily`. The Expander does not apply
  // BYWEEKNO, so such rules are refused here instead of being expanded as if it were absent.
  return rule.freq >= RecurrenceRule::Freq::daily && rule.by_week_no.empty();
}

std::vector<WallSeconds> expand_rule(const RecurrenceRule& rule, WallSeconds dtstart, const ExpansionLimits& limits) {
  std::vector<WallSeconds> out;
  if (limits.max_occurrences == 0 || dtstart > limits.last) return out;
  const auto passes_until = [&](WallSeconds t) { return !limits.until || t <= *limits.until; };
  // Without COUNT the number left is so large that the other limits end the loop.
  std::int64_t left = rule.count.value_or(std::numeric_limits<std::int64_t>::max());
  // DTSTART is the first occurrence, whatever the rule says of it.
  if (!is_expandable(rule)) {
    out.push_back(dtstart);
    return out;
  }
  // DTSTART uses up one of COUNT even when it lies before the wanted stretch and is not returned.
  if (dtstart >= limits.skip_before) out.push_back(dtstart);
  --left;

  Expander expander(rule, dtstart);
  std::int64_t index = 0;
  // Without COUNT the periods before the wanted stretch matter to nobody.
  if (!rule.count && limits.skip_before > dtstart) index = std::max<std::int64_t>(0, expander.period_index_at(limits.skip_before) - 1);
  std::vector<WallSeconds> set;
  int empty = 0;
  while (left > 0 && out.size() < limits.max_occurrences) {
    if (!expander.period(index++, set)) break;
    if (set.empty()) {
      // Only empty periods in a row count towards this limit; the next one with candidates sets it
      // back to zero. Without it, a rule that matches nothing would be walked to the last year.
      if (++empty > kMaxEmptyPeriods) break;
      continue;
    }
    empty = 0;
    bool done = false;
    for (const WallSeconds t : set) {
      // The first period can hold candidates before DTSTART, and DTSTART itself has already been
      // counted.
      if (t <= dtstart) continue;
      // The candidates ascend, within a period and from one to the next, so the first one past a
      // limit ends the whole expansion.
      if (t > limits.last || !passes_until(t)) {
        done = true;
        break;
      }
      // Counted before the test for the wanted stretch, so that skipped occurrences also use up
      // COUNT.
      --left;
      if (t >= limits.skip_before) out.push_back(t);
      if (left == 0 || out.size() >= limits.max_occurrences) break;
    }
    if (done) break;
  }
  return out;
}

}  // namespace quorvel::ical
