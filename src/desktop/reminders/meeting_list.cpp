#include "desktop/reminders/meeting_list.hpp"

#include <algorithm>
#include <unordered_map>

#include "desktop/reminders/recurrence.hpp"

namespace quorvel::reminders {

namespace {

// (uid, day) pairs of the overrides, as one text each: the uid's length keeps any two pairs apart.
std::string pair_key(const std::string& uid, const std::string& second) {
  std::string key = std::to_string(uid.size());
  key += ':';
  key += uid;
  key += second;
  return key;
}

struct Expansion {
  std::vector<MeetingDto> meetings;
  std::unordered_set<std::string> used_ids;
};

// Adds the occurrence of `event` at `start` unless an earlier one already took its id.
void push_occurrence(Expansion& out, const MailEvent& event, const MailAccount& account, LocalMs start) {
  std::string id = "mail:" + event.uid + "|" + format_compact_minute(start);
  if (!out.used_ids.insert(id).second) return;
  out.meetings.push_back(MeetingDto{std::move(id), event.subject, format_minute_time(start), event.location,
                                    event.link, account.category, account.email});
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

std::vector<MeetingDto> compute_meetings(const std::vector<MailEvent>& events, const DeclinedSet& declined,
                                         const std::vector<MailAccount>& accounts, Day today) {
  const Day horizon = today + kMeetingHorizonDays;

  std::unordered_map<std::string, const MailAccount*> enabled;
  for (const auto& a : accounts)
    if (a.enabled) enabled[a.id] = &a;

  std::unordered_set<std::string> overrides;
  std::unordered_set<std::string> cancelled_series;
  for (const auto& e : events) {
    if (!e.recurrenceId.empty())
      overrides.insert(pair_key(e.uid, e.recurrenceId));
    else if (e.cancelled)
      cancelled_series.insert(e.uid);
  }

  Expansion out;
  for (const auto& e : events) {
    const auto account = enabled.find(e.accountId);
    if (account == enabled.end() || e.cancelled || cancelled_series.contains(e.uid) ||
        declined.contains({e.uid, e.accountId}))
      continue;
    const auto start = parse_date_time(e.start);
    if (!start) continue;
    const Day first = day_of(*start);
    const std::int64_t time_of_day = ms_of_day(*start);
    const MailAccount& owner = *account->second;

    const bool series = e.recurrence && is_recurring(*e.recurrence) && e.recurrenceId.empty();
    if (!series) {
      if (first <= horizon) push_occurrence(out, e, owner, *start);
      continue;
    }

    const RecurrenceDto& rule = *e.recurrence;
    const bool until_text = rule.end == "until" && !rule.until.empty();
    std::size_t made = 0;
    OccurrenceCursor cursor(rule, first);
    while (made < kMaxOccurrencesPerSeries) {
      const auto day = cursor.next(horizon);
      if (!day) break;
      const std::string written = format_day(*day);
      if (until_text && written > rule.until) break;
      if (std::find(e.exdates.begin(), e.exdates.end(), written) != e.exdates.end() ||
          (!overrides.empty() && overrides.contains(pair_key(e.uid, written))))
        continue;
      push_occurrence(out, e, owner, *day * kMsPerDay + time_of_day);
      ++made;
    }
  }
  return std::move(out.meetings);
}

std::vector<MeetingDto> merge_published_meetings(const std::vector<MeetingDto>* outlook,
                                                 const std::vector<MeetingDto>& imported,
                                                 const std::vector<MeetingDto>& mail) {
  std::vector<MeetingDto> kept;
  std::unordered_set<std::string> seen;
  auto take = [&](const std::vector<MeetingDto>& list) {
    for (const auto& m : list)
      if (seen.insert(m.start + "|" + m.subject).second) kept.push_back(clone_meeting(m));
  };
  if (outlook) take(*outlook);
  take(imported);
  take(mail);
  return kept;
}

MeetingDto clone_meeting(const MeetingDto& meeting) { return meeting; }

std::vector<MeetingDto> clone_meetings_vec(const std::vector<MeetingDto>& meetings) { return meetings; }

}  // namespace quorvel::reminders
