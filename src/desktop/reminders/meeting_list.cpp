/*
 * Builds the list of meetings from mail events. merge_meeting_sources joins stored and cloud data,
 * a stored event winning over a cloud event with the same key. compute_meetings goes over the
 * events once to learn which series are cancelled and which days have an override, then again to
 * expand them into days up to a horizon, and only afterwards writes the meeting texts.
 * merge_published_meetings joins finished lists, the earlier list winning.
 */
#include "desktop/reminders/meeting_list.hpp"

#include <algorithm>
#include <unordered_map>

#include "desktop/reminders/recurrence.hpp"

namespace quorvel::reminders {

using namespace datetime;

namespace {

// (uid, day) pairs of the overrides, as one text each: the uid's length keeps any two pairs apart.
std::string pair_key(std::string_view uid, std::string_view day) {
  // Without the length, uid "a1" with day "2" and uid "a" with day "12" would both read "a12";
  // with it they are "2:a12" and "1:a12".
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

void push_occurrence(Expansion& out, const MailEvent& event, const MailAccount& account, Day d,
                     std::int64_t minutes_of_day) {
  // For a shared uid the first event to claim a minute keeps it and later ones are dropped, so the
  // order of the events decides. Day 1 at 01:30 is minute 1530.
  if (const auto shared = out.used_minutes.find(event.uid); shared != out.used_minutes.end())
    if (!shared->second.insert(d * 1440 + minutes_of_day).second) return;
  const MinuteTexts texts(d, minutes_of_day);
  std::string id;
  id.reserve(5 + event.uid.size() + 1 + sizeof texts.compact);
  id.append("mail:").append(event.uid).append("|").append(texts.compact, sizeof texts.compact);
  out.meetings.push_back(MeetingDto{std::move(id), event.subject, std::string(texts.start, sizeof texts.start),
                                    event.location, event.link, account.category, account.email});
}

}  // namespace

bool is_new_event_key(const std::unordered_set<std::string>& keys, const MailEvent& event) {
  return !keys.contains(mail::event_storage_key(event));
}

MeetingSources merge_meeting_sources(std::vector<MailEvent> stored, DeclinedSet stored_declined,
                                     const std::vector<MailAccount>& accounts, const CloudMeetings& cloud) {
  // The keys have to be gathered before `stored` is moved away below. Cloud events are checked
  // against the stored ones only, not against each other.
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

  // When two enabled accounts share an id, the later one wins. A disabled one is passed over and
  // does not hide an enabled one.
  std::unordered_map<std::string_view, const MailAccount*> enabled;
  for (const auto& a : accounts)
    if (a.enabled) enabled.insert_or_assign(a.id, &a);

  std::unordered_set<std::string> overrides;
  std::unordered_set<std::string_view> overridden_uids;
  std::unordered_set<std::string_view> cancelled_series;
  std::unordered_map<std::string_view, int> uid_events;
  for (const auto& e : events) {
    // A cancelled override is entered here too: it takes its day out of the series and adds no
    // meeting itself. This needs a full pass of its own, as an override may stand after its series
    // in the list.
    if (!e.recurrenceId.empty()) {
      overrides.insert(pair_key(e.uid, e.recurrenceId));
      overridden_uids.insert(e.uid);
    } else if (e.cancelled) {
      cancelled_series.insert(e.uid);
    }
    ++uid_events[e.uid];
  }

  Expansion out;
  // One event gives at most one meeting a day, so a uid held by a single event cannot repeat an
  // id.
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

    const bool series = e.recurrence && is_recurring(*e.recurrence) && e.recurrenceId.empty();
    if (!series) {
      if (first <= horizon) planned.push_back({&e, owner, first, minutes_of_day});
      continue;
    }

    const RecurrenceDto& rule = *e.recurrence;
    const bool until_text = rule.end == "until" && !rule.until.empty();
    const bool has_overrides = overridden_uids.contains(e.uid);
    // Only the days kept count toward the cap. The rule's own count is spent on excluded days as
    // well, so 5 daily occurrences with one of them in exdates give 4 meetings.
    std::size_t made = 0;
    OccurrenceCursor cursor(rule, first);
    while (made < kMaxOccurrencesPerSeries) {
      const auto day = cursor.next(horizon);
      if (!day) break;
      if (until_text || has_overrides || !e.exdates.empty()) {
        const MinuteTexts texts(*day, 0);
        const std::string_view written = texts.day_text();
        // An until text that parse_day refuses puts no end on the cursor, so this text comparison
        // can be what stops the series. The days come in rising order, so the first one past the
        // end closes the loop.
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
  return std::move(out.meetings);
}

std::vector<MeetingDto> merge_published_meetings(const std::vector<MeetingDto>* outlook,
                                                 const std::vector<MeetingDto>& imported,
                                                 const std::vector<MeetingDto>& mail) {
  // A null `outlook` adds nothing. Meetings with the same start and subject count as one, within a
  // list as well as across lists.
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
