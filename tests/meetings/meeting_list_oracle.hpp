/*
 * Turns mail events into dated meetings and joins them with other meeting lists, first entry
 * winning. compute_meetings first indexes enabled accounts, overrides and cancelled series over
 * the whole input, because an event can depend on one that stands later. It then plans the days of
 * the remaining events, drawing those of a series from OccurrenceCursor, which proposes days by
 * plain calendar steps and lets recurrence_matches judge them. push_occurrence writes the texts
 * last and drops a repeated uid and minute. The order of the events is thus the order of the
 * result and decides which duplicate stays.
 */
#pragma once
// The meeting expansion and the published merge as they were before the compact meeting list, kept
// only as the oracle of the differential tests: every list the new code makes must be this one.
#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "datetime/date_time.hpp"
#include "desktop/meetings/meeting_list.hpp"
#include "desktop/reminders/recurrence.hpp"
#include "records/records.hpp"

namespace quorvel::meetings::oracle {

using namespace datetime;
using reminders::is_recurring;
using reminders::recurrence_matches;
using reminders::to_monday_weekdays;

// Hands out the days of one rule in ascending order, one per call to next. It keeps a reference to
// the rule, so the rule must outlive the cursor.
class OccurrenceCursor {
 public:
  OccurrenceCursor(const RecurrenceDto& rule, Day first);
  std::optional<Day> next(Day last);

 private:
  std::optional<Day> next_candidate(Day last);

  // The value never covers both an unknown freq and a weekly rule without weekdays.
  enum class Kind { single, daily, weekly, monthly, never };
  const RecurrenceDto& rule_;
  Day first_;
  Kind kind_ = Kind::never;
  std::int64_t interval_ = 1;
  bool done_ = false;
  // Distance from the start in the unit of the kind: days, weeks or months. It moves by interval_,
  // and slot_ is the next entry of days_ to try within the current week.
  std::int64_t step_ = 0;
  std::vector<std::uint32_t> days_;
  std::size_t slot_ = 0;
};

inline OccurrenceCursor::OccurrenceCursor(const RecurrenceDto& rule, Day first) : rule_(rule), first_(first) {
  // Zero and negative intervals become 1, so step_ keeps moving and the loops below come to an
  // end.
  interval_ = rule.interval >= 2 ? rule.interval : 1;
  if (!is_recurring(rule)) {
    kind_ = Kind::single;
  } else if (rule.freq == "daily") {
    kind_ = Kind::daily;
  } else if (rule.freq == "monthly") {
    kind_ = Kind::monthly;
  } else if (rule.freq == "weekly") {
    kind_ = Kind::weekly;
    days_ = to_monday_weekdays(rule.weekdays);
    // Sorted and without repeats, the weekdays of a week come out as ascending days and none
    // twice. The exit on the first day past `last` relies on that order.
    std::sort(days_.begin(), days_.end());
    days_.erase(std::unique(days_.begin(), days_.end()), days_.end());
    if (days_.empty()) kind_ = Kind::never;
  }
  done_ = kind_ == Kind::never;
}

inline std::optional<Day> OccurrenceCursor::next_candidate(Day last) {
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
      // A day equal to kMax is a saturated sum, not a real date. Returning before step_ moves
      // leaves this day for a later call.
      if (day > last || day == kMax) return std::nullopt;
      step_ = saturating_add(step_, interval_);
      return day;
    }
    case Kind::weekly: {
      // Weeks are counted from the Monday of the first day's week, so an interval of 2 skips whole
      // calendar weeks. A series that starts on a Wednesday with Monday and Thursday as its days
      // passes over that week's Monday, which lies before first_, and gives Thursday first.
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
      // Months become one running number so that steps cross years: January 2024 is 2024 * 12 + 0
      // = 24288, and one step gives 24289, which is year 2024 and month 2.
      const std::int64_t base = start.year * 12 + (start.month - 1);
      for (;;) {
        const std::int64_t month = saturating_add(base, step_);
        // Rounds towards minus infinity, since plain division rounds towards zero: month -1 gives
        // year -1 and month 12.
        const std::int64_t year = month >= 0 ? month / 12 : -((-month + 11) / 12);
        const auto month_of_year = static_cast<unsigned>(month - year * 12 + 1);
        // Stop once the month begins after `last` (or cannot be counted any further).
        if (month == kMax || year > 5'000'000 || day_from_civil(year, month_of_year, 1) > last) return std::nullopt;
        // A month without the start's day is passed over, not shortened: a series from 31 January
        // goes on to 31 March.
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

inline std::optional<Day> OccurrenceCursor::next(Day last) {
  if (done_) return std::nullopt;
  const auto day = next_candidate(last);
  if (!day) return std::nullopt;
  if (kind_ != Kind::single && !recurrence_matches(rule_, first_, *day)) {
    // An until day passed or the count used up: every later day fails the same way.
    done_ = true;
    return std::nullopt;
  }
  return day;
}

// (uid, day) pairs of the overrides, as one text each: the uid's length keeps any two pairs apart.
inline std::string pair_key(std::string_view uid, std::string_view day) {
  // Without the length, ("a1", "2") and ("a", "12") would both read "a12"; with it they are
  // "2:a12" and "1:a12".
  std::string key = std::to_string(uid.size());
  key += ':';
  key += uid;
  key += day;
  return key;
}

// The list being built and the occurrence ids already used. An id is "mail:{uid}|{%Y%m%d%H%M}", so two
// ids are equal exactly when uid and minute are; only uids shared by several events need a look-up.
struct Expansion {
  std::vector<MeetingDto> meetings;
  std::unordered_map<std::string_view, std::unordered_set<std::int64_t>> used_minutes;  // shared uids only
};

inline void push_occurrence(Expansion& out, const MailEvent& event, const MailAccount& account, Day d,
                     std::int64_t minutes_of_day) {
  // Day and minute make one number, so the second event with the same uid and minute is dropped,
  // even when it belongs to another account.
  if (const auto shared = out.used_minutes.find(event.uid); shared != out.used_minutes.end())
    if (!shared->second.insert(d * 1440 + minutes_of_day).second) return;
  const MinuteTexts texts(d, minutes_of_day);
  std::string id;
  id.reserve(5 + event.uid.size() + 1 + sizeof texts.compact);
  id.append("mail:").append(event.uid).append("|").append(texts.compact, sizeof texts.compact);
  out.meetings.push_back(MeetingDto{std::move(id), event.subject, std::string(texts.start, sizeof texts.start),
                                    event.location, event.link, account.category, account.email});
}

inline std::vector<MeetingDto> compute_meetings(const std::vector<MailEvent>& events, const DeclinedSet& declined,
                                         const std::vector<MailAccount>& accounts, Day today) {
  const Day horizon = today + kMeetingHorizonDays;

  std::unordered_map<std::string_view, const MailAccount*> enabled;
  // The last enabled account with an id wins; a disabled one does not displace it.
  for (const auto& a : accounts)
    if (a.enabled) enabled.insert_or_assign(a.id, &a);

  std::unordered_set<std::string> overrides;
  std::unordered_set<std::string_view> overridden_uids;
  std::unordered_set<std::string_view> cancelled_series;
  std::unordered_map<std::string_view, int> uid_events;
  for (const auto& e : events) {
    // A cancelled override still counts as an override: it hides its day of the series and yields
    // no meeting itself. A cancelled event without recurrenceId ends every event of its uid. This
    // pass does not look at accounts or declined pairs.
    if (!e.recurrenceId.empty()) {
      overrides.insert(pair_key(e.uid, e.recurrenceId));
      overridden_uids.insert(e.uid);
    } else if (e.cancelled) {
      cancelled_series.insert(e.uid);
    }
    ++uid_events[e.uid];
  }

  Expansion out;
  // The mere presence of a uid turns on the duplicate check. A uid with one event needs none, as
  // its days strictly ascend.
  for (const auto& [uid, count] : uid_events)
    if (count > 1) out.used_minutes[uid];

  // First the occurrences as (event, day, account) triples, then the meetings in one allocation: the
  // texts of a meeting are the expensive part, and a growing list would move them again and again.
  struct Planned {
    const MailEvent* event;
    const MailAccount* account;
    Day day;
    std::int64_t minutes_of_day;
  };
  std::vector<Planned> planned;
  for (const auto& e : events) {
    const auto account = enabled.find(e.accountId);
    if (account == enabled.end() || e.cancelled || cancelled_series.contains(e.uid) ||
        declined.contains({e.uid, e.accountId}))
      continue;
    const auto start = parse_date_time(e.start);
    if (!start) continue;
    const Day first = day_of(*start);
    const std::int64_t minutes_of_day = ms_of_day(*start) / kMsPerMinute;
    const MailAccount* owner = account->second;

    // An event with a recurrenceId stands for one day, even if it carries a rule.
    const bool series = e.recurrence && is_recurring(*e.recurrence) && e.recurrenceId.empty();
    if (!series) {
      if (first <= horizon) planned.push_back({&e, owner, first, minutes_of_day});
      continue;
    }

    const RecurrenceDto& rule = *e.recurrence;
    // The until text is compared as text, which follows date order because the day texts have a
    // fixed width.
    const bool until_text = rule.end == "until" && !rule.until.empty();
    const bool has_overrides = overridden_uids.contains(e.uid);
    std::size_t made = 0;
    OccurrenceCursor cursor(rule, first);
    // Days left out by an exdate or an override do not use up the cap.
    while (made < kMaxOccurrencesPerSeries) {
      const auto day = cursor.next(horizon);
      if (!day) break;
      if (until_text || has_overrides || !e.exdates.empty()) {
        const MinuteTexts texts(*day, 0);
        const std::string_view written = texts.day_text();
        // Days ascend, so the walk can end here; an excluded day below merely moves on to the
        // next.
        if (until_text && written > std::string_view(rule.until)) break;
        if (std::find(e.exdates.begin(), e.exdates.end(), written) != e.exdates.end() ||
            (has_overrides && overrides.contains(pair_key(e.uid, written))))
          continue;
      }
      planned.push_back({&e, owner, *day, minutes_of_day});
      ++made;
    }
  }

  out.meetings.reserve(planned.size());
  for (const auto& p : planned) push_occurrence(out, *p.event, *p.account, p.day, p.minutes_of_day);
  // A member of a local is not moved implicitly on return, so without std::move the whole list
  // would be copied.
  return std::move(out.meetings);
}

inline std::vector<MeetingDto> merge_published_meetings(const std::vector<MeetingDto>* outlook,
                                                 const std::vector<MeetingDto>& imported,
                                                 const std::vector<MeetingDto>& mail) {
  std::vector<MeetingDto> kept;
  std::unordered_set<std::string> seen;
  // The first meeting with a given start and subject stays, so the order of the three calls below
  // is the order of precedence.
  auto take = [&](const std::vector<MeetingDto>& list) {
    for (const auto& m : list)
      if (seen.insert(m.start + "|" + m.subject).second) kept.push_back(m);
  };
  if (outlook) take(*outlook);
  take(imported);
  take(mail);
  return kept;
}

}  // namespace quorvel::meetings::oracle
