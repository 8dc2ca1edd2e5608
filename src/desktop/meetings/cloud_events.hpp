#pragma once
// Cloud events both ways: the events the page sends become mail events of pseudo-accounts, and
// stored mail events become cloud events for the page to upload.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/records.hpp"

namespace quorvel::meetings {

// The cloud part of the mail state, built whole from one list of cloud events.
struct CloudPart {
  std::vector<MailEvent> events;
  std::vector<MailAccount> accounts;                      // one pseudo-account per cloud account id
  std::set<std::pair<std::string, std::string>> declined;  // (uid, cloud account id)
};

// "cloud:" and the address lower-cased by the full Unicode rules.
std::string cloud_account_id(std::string_view account_email);

// The local start of a cloud event: its startUtc (trailing "Z" letters removed, exactly
// "%Y-%m-%dT%H:%M") as local time, or else its start unchanged.
std::string cloud_event_start(const CloudEvent& event);

CloudPart build_cloud_part(const std::vector<CloudEvent>& events);

using AccountsById = std::map<std::string, MailAccount, std::less<>>;
using DeclinedPairs = std::set<std::pair<std::string, std::string>>;

// The cloud form of a stored event; absent when its account is not configured.
std::optional<CloudEvent> events_for_export(const MailEvent& event, const AccountsById& accounts,
                                            const DeclinedPairs& declined);

// A local "%Y-%m-%dT%H:%M[:%S]" as UTC "%Y-%m-%dT%H:%MZ": the earlier instant of a repeated
// hour, "" for a skipped hour or a text that does not read.
std::string local_to_utc_text(std::string_view local);

}  // namespace quorvel::meetings
