#pragma once
// The managed state of the mail subsystem: the accounts, the meetings found in mail and cloud events,
// the cloud part, the day those meetings were computed and the flags of a running and a waiting synchronisation.
// The application keeps one, behind its own mutex.
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "desktop/meetings/meeting_occurrences.hpp"
#include "records/records.hpp"

namespace quorvel::desktop {

struct MailState {
  std::vector<MailAccount> accounts;
  // Replaced whole when recomputed, never changed in place: readers share it without a copy.
  meetings::MeetingSnapshot meeting_list = std::make_shared<const meetings::MeetingOccurrences>();
  // The cloud part, replaced whole when the page sends its cloud events.
  std::vector<MailEvent> cloud_events;
  std::vector<MailAccount> cloud_accounts;
  std::set<std::pair<std::string, std::string>> cloud_declined;  // (uid, account id)
  // The local day `meeting_list` was last computed on; none in the empty state.
  std::optional<std::chrono::local_days> meetings_day;
  bool syncing = false;
  // A run was asked for while one was going: it starts as soon as that one ends (one at most).
  bool sync_pending = false;
};

}  // namespace quorvel::desktop
