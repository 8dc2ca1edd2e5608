#include "desktop/meetings/meeting_list.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>

#include "datetime/local_zone.hpp"
#include "desktop/reminders/recurrence.hpp"
#include "ical/series.hpp"

namespace quorvel::meetings {

using namespace datetime;
using reminders::is_recurring;
using reminders::OccurrenceCursor;

namespace {

// The day a written day names; past year 9999 the written year wraps (MinuteTexts keeps four digits).
Day written_day(Day d) { return d <= kLastFourDigitDay ? d : *parse_day(MinuteTexts(d, 0).day_text()); }

// The day whose written form `text` is, if it is one.
std::optional<Day> day_written_as(std::string_view text) {
  const auto d = parse_day(text);
  if (!d || MinuteTexts(*d, 0).day_text() != text) return std::nullopt;
  return d;
}

// The last day from `from` to `to` (both within four-digit years) whose written form does not sort
// after `until`, byte-wise; from - 1 when none. Written days sort as the days do, so those that pass
// come first.
Day last_day_not_after(std::string_view until, Day from, Day to) {
  const auto passes = [&](Day d) { return MinuteTexts(d, 0).day_text() <= until; };
  if (!passes(from)) return from - 1;
  Day lo = from, hi = to;
  while (lo < hi) {
    const Day mid = lo + (hi - lo + 1) / 2;
    if (passes(mid)) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

// The occurrence ids already used, for the uids that several events share: an id is
// "mail:{uid}|{%Y%m%d%H%M}", so two ids are equal exactly when uid and minute are.
using UsedMinutes = std::unordered_map<std::string_view, std::unordered_set<std::int64_t>>;

// Whether an occurrence at this minute takes a new id: always for a uid of one event (no set).
bool take_id(std::unordered_set<std::int64_t>* used, Day d, std::int64_t minutes_of_day) {
  return used == nullptr || used->insert(d * 1440 + minutes_of_day).second;
}

MeetingOccurrences::Event event_texts(const MailEvent& e, const MailAccount& account, std::int64_t minutes_of_day) {
  return {e.uid, e.subject, e.location, e.link, account.category, account.email, static_cast<std::int32_t>(minutes_of_day)};
}

}  // namespace

bool is_new_event_key(const std::unordered_set<std::string>& keys, const MailEvent& event) {
  return !keys.contains(mail::event_storage_key(event));
}

MeetingSources merge_meeting_sources(std::vector<MailEvent> stored, DeclinedSet stored_declined,
                                     const std::vector<MailAccount>& accounts, const CloudMeetings& cloud) {
  std::unordered_set<std::string> keys;
  keys.reserve(stored.size());
  for (const auto& e : stored) keys.insert(mail::event_storage_key(e));

  MeetingSources merged;
  merged.events = std::move(stored);
  for (const auto& e : cloud.events)
    if (is_new_event_key(keys, e)) merged.events.push_back(e);
  merged.declined = std::move(stored_declined);
  merged.declined.insert(cloud.declined.begin(), cloud.declined.end());
  merged.accounts = accounts;
  merged.accounts.insert(merged.accounts.end(), cloud.accounts.begin(), cloud.accounts.end());
  return merged;
}

namespace {

using EnabledAccounts = std::unordered_map<std::string_view, const MailAccount*>;

// The last day of the list: a year from today, kept within its 32-bit days (beyond year five million).
Day meeting_horizon(Day today) {
  return std::min<Day>(saturating_add(today, kMeetingHorizonDays), std::numeric_limits<std::int32_t>::max());
}

// The enabled accounts by id (the last of a repeated id).
EnabledAccounts enabled_accounts(const std::vector<MailAccount>& accounts) {
  EnabledAccounts enabled;
  for (const auto& a : accounts)
    if (a.enabled) enabled.insert_or_assign(a.id, &a);
  return enabled;
}

// What the events say of each other: the days each uid's overrides replace (by their recurrenceId,
// sorted), the cancelled series, and an id set for each uid that several events share.
struct EventFacts {
  std::unordered_map<std::string_view, std::vector<Day>> override_days;
  std::unordered_set<std::string_view> cancelled_series;
  UsedMinutes used;
};

EventFacts event_facts(const std::vector<MailEvent>& events) {
  EventFacts facts;
  std::unordered_map<std::string_view, int> uid_events;
  for (const auto& e : events) {
    if (!e.recurrenceId.empty()) {
      auto& days = facts.override_days[e.uid];
      if (const auto d = day_written_as(e.recurrenceId)) days.push_back(*d);
    } else if (e.cancelled) {
      facts.cancelled_series.insert(e.uid);
    }
    ++uid_events[e.uid];
  }
  for (auto& [uid, days] : facts.override_days) std::sort(days.begin(), days.end());
  for (const auto& [uid, count] : uid_events)
    if (count > 1) facts.used[uid];
  return facts;
}

// An event that takes part in the list, with what its occurrences share.
struct Planned {
  const MailEvent* event;
  const MailAccount* account;
  Day first;
  std::int64_t minutes_of_day;
  std::optional<OccurrenceCursor> series;  // a series of the old form
  std::unordered_set<std::int64_t>* used;  // the ids of its uid, when other events share it
  std::vector<LocalMs> starts;             // a series in its own zone: its local starts, in order
  bool zoned = false;
};

struct Plan {
  std::vector<Planned> planned;
  std::size_t room = 0;  // days at most
};

// The events that take part (of an enabled account, neither cancelled nor declined, with a readable
// start, a single one not past the horizon), in event order, and room for their days.
// The local starts of a series kept in its own zone, from its first day to the horizon; none when its
// lines do not read.
std::optional<std::vector<LocalMs>> zoned_starts(const MailEvent& e, Day first, Day horizon, const LocalZone& local,
                                                 const ical::Zone& machine, ical::NamedZones& named) {
  const Day last = std::min(horizon, kLastFourDigitDay);
  if (first > last) return std::vector<LocalMs>{};
  const auto series = ical::read_series(e.series, named, local);
  if (!series) return std::nullopt;
  const LocalTime from = to_local_time(local_at(first, 0));
  const LocalTime to = to_local_time(local_at(last, 1439));
  std::vector<LocalMs> out;
  for (const LocalTime t : ical::series_starts(*series, from, to, kMaxOccurrencesPerSeries, local, machine))
    out.push_back(to_local_ms(t));
  return out;
}

Plan plan_meetings(const std::vector<MailEvent>& events, const DeclinedSet& declined, const EnabledAccounts& enabled,
                   EventFacts& facts, Day horizon, const LocalZone& local) {
  Plan plan;
  // The machine's clock changes, worked out once for every series: up to the horizon, from the
  // earliest series start that is no more than ten years back (older ones read their own years).
  const Day table_from = std::max<Day>(saturating_sub(horizon, kMeetingHorizonDays + 3653), 0);
  const std::int64_t first_year = civil_from_day(table_from).year;
  const std::int64_t last_year = civil_from_day(std::min(horizon, kLastFourDigitDay)).year;
  const ical::Zone machine = ical::machine_zone(local, first_year, last_year);
  ical::NamedZones named(first_year, last_year);
  for (const auto& e : events) {
    const auto account = enabled.find(e.accountId);
    if (account == enabled.end() || e.cancelled || facts.cancelled_series.contains(e.uid) ||
        declined.contains({e.uid, e.accountId}))
      continue;
    const auto start = parse_date_time(e.start);
    if (!start) continue;
    Planned p{&e, account->second, day_of(*start), ms_of_day(*start) / kMsPerMinute, std::nullopt, nullptr, {}, false};
    if (const auto shared = facts.used.find(e.uid); shared != facts.used.end()) p.used = &shared->second;
    if (!e.series.empty() && e.recurrenceId.empty()) {
      if (auto starts = zoned_starts(e, p.first, horizon, local, machine, named)) {
        p.zoned = true;
        p.starts = std::move(*starts);
        plan.room += p.starts.size();
        plan.planned.push_back(std::move(p));
        continue;
      }
    }
    if (e.recurrence && is_recurring(*e.recurrence) && e.recurrenceId.empty()) {
      p.series.emplace(*e.recurrence, p.first);
      plan.room += std::min<std::uint64_t>(p.series->bound(horizon), kMaxOccurrencesPerSeries);
    } else if (p.first <= horizon) {
      ++plan.room;
    } else {
      continue;
    }
    plan.planned.push_back(std::move(p));
  }
  return plan;
}

// The days a series leaves out, sorted: its exdates and the days its uid's overrides replace.
void skipped_days(const MailEvent& e, const EventFacts& facts, std::vector<Day>& skipped) {
  skipped.clear();
  for (const auto& text : e.exdates)
    if (const auto d = day_written_as(text)) skipped.push_back(*d);
  if (const auto o = facts.override_days.find(e.uid); o != facts.override_days.end())
    skipped.insert(skipped.end(), o->second.begin(), o->second.end());
  std::sort(skipped.begin(), skipped.end());
}

// Walks the series' rule up to the horizon and adds its days to the run begun for it: at most
// kMaxOccurrencesPerSeries, none past its until text, none it skips.
void add_series_days(MeetingOccurrences& out, Planned& p, const std::vector<Day>& skipped, Day horizon) {
  const RecurrenceDto& rule = *p.event->recurrence;
  // The walk stops at the first day whose written form sorts after an until text.
  const bool until_text = rule.end == "until" && !rule.until.empty();
  const Day fast_last = std::min(horizon, kLastFourDigitDay);
  const Day until_last =
      until_text && p.first <= fast_last ? last_day_not_after(rule.until, p.first, fast_last) : fast_last;
  std::size_t made = 0;
  std::size_t next_skipped = 0;
  // The rule's days in batches; the walk may stop inside one, and the rest of it is dropped.
  std::array<Day, 64> batch;
  bool walking = true;
  while (walking && made < kMaxOccurrencesPerSeries) {
    const std::size_t got = p.series->fill(horizon, batch);
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i) {
      const Day day = batch[i];
      if (day <= kLastFourDigitDay) {
        if (until_text && day > until_last) {
          walking = false;
          break;
        }
        while (next_skipped < skipped.size() && skipped[next_skipped] < day) ++next_skipped;
        if (next_skipped < skipped.size() && skipped[next_skipped] == day) continue;
      } else {
        if (until_text && MinuteTexts(day, 0).day_text() > std::string_view(rule.until)) {
          walking = false;
          break;
        }
        if (std::binary_search(skipped.begin(), skipped.end(), written_day(day))) continue;
      }
      ++made;  // counted even when the id was used already
      if (take_id(p.used, day, p.minutes_of_day)) out.add_day(day);
      if (made == kMaxOccurrencesPerSeries) break;
    }
  }
}

// Adds the starts of a series in its own zone, but those its uid's overrides replace: one run for
// each stretch of starts at the same local time of day (a clock change on either side moves it).
void add_zoned_starts(MeetingOccurrences& out, const Planned& p, const EventFacts& facts) {
  const MailEvent& e = *p.event;
  const auto overrides = facts.override_days.find(e.uid);
  std::int64_t run_minute = -1;
  for (const LocalMs start : p.starts) {
    const Day day = day_of(start);
    const std::int64_t minute = ms_of_day(start) / kMsPerMinute;
    if (overrides != facts.override_days.end() &&
        std::binary_search(overrides->second.begin(), overrides->second.end(), day))
      continue;
    if (!take_id(p.used, day, minute)) continue;
    if (minute != run_minute) {
      if (run_minute >= 0) out.end_run();
      out.add_run(event_texts(e, *p.account, minute));
      run_minute = minute;
    }
    out.add_day(day);
  }
  if (run_minute >= 0) out.end_run();
}

}  // namespace

MeetingOccurrences compute_meetings(const std::vector<MailEvent>& events, const DeclinedSet& declined,
                                          const std::vector<MailAccount>& accounts, Day today) {
  const Day horizon = meeting_horizon(today);
  const LocalZone local = LocalZone::current();
  EventFacts facts = event_facts(events);
  Plan plan = plan_meetings(events, declined, enabled_accounts(accounts), facts, horizon, local);

  MeetingOccurrences out;
  out.reserve(plan.planned.size(), plan.room);
  std::vector<Day> skipped;  // of one series
  for (auto& p : plan.planned) {
    const MailEvent& e = *p.event;
    if (p.zoned) {
      add_zoned_starts(out, p, facts);
      continue;
    }
    if (!p.series) {
      if (take_id(p.used, p.first, p.minutes_of_day)) {
        out.add_run(event_texts(e, *p.account, p.minutes_of_day));
        out.add_day(p.first);
      }
      continue;
    }
    skipped_days(e, facts, skipped);
    out.add_run(event_texts(e, *p.account, p.minutes_of_day));
    add_series_days(out, p, skipped, horizon);
    out.end_run();
  }
  return out;
}

MeetingDto clone_meeting(const MeetingDto& meeting) { return meeting; }

}  // namespace quorvel::meetings
