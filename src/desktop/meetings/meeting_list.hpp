#pragma once
// The meetings found in mail and cloud events: joining the stored and the cloud events, and expanding
// them into one dated meeting per occurrence, from each series' first day up to a year ahead.
#include <string>
#include <unordered_set>
#include <vector>

#include "datetime/date_time.hpp"
#include "desktop/meetings/meeting_occurrences.hpp"
#include "mail/store/mail_db.hpp"
#include "records/records.hpp"

namespace quorvel::meetings {

using mail::DeclinedSet;

constexpr datetime::Day kMeetingHorizonDays = 365;
constexpr std::size_t kMaxOccurrencesPerSeries = 3000;

// The cloud part of the mail state, as copied for one computation.
struct CloudMeetings {
  std::vector<MailEvent> events;
  std::vector<MailAccount> accounts;
  DeclinedSet declined;
};

struct MeetingSources {
  std::vector<MailEvent> events;
  DeclinedSet declined;
  std::vector<MailAccount> accounts;
};

// Stored events first, then each cloud event whose storage key no stored event has; the stored and
// the cloud declined pairs; the configured accounts, then the cloud accounts.
MeetingSources merge_meeting_sources(std::vector<MailEvent> stored, DeclinedSet stored_declined,
                                     const std::vector<MailAccount>& accounts, const CloudMeetings& cloud);

// Whether the event's storage key "{uid}|{recurrenceId}" is not in `keys`.
bool is_new_event_key(const std::unordered_set<std::string>& keys, const MailEvent& event);

// Every occurrence of every event of an enabled account that is neither cancelled nor declined, up to
// today + 365 days; in event order and, within a series, in day order. Each event's texts are kept
// once, its occurrences as days (MeetingOccurrences stands for the list of MeetingDto).
MeetingOccurrences compute_meetings(const std::vector<MailEvent>& events, const DeclinedSet& declined,
                                          const std::vector<MailAccount>& accounts, datetime::Day today);

MeetingDto clone_meeting(const MeetingDto& meeting);

}  // namespace quorvel::meetings
