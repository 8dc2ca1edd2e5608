#pragma once
// The rules of the Outlook calendar import as plain functions: which configured account a store
// belongs to, which account owns each exported event, whether it replaces the stored version, and
// the texts of the import's answers.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.hpp"

namespace quorvel::outlook {

// Lower-cased addresses of the Outlook profile and of the configured accounts.
using KnownAddresses = std::set<std::string>;
// Address -> how many events.
using EmailCounts = std::map<std::string, std::uint64_t>;

// `text` without its leading and trailing characters that are not letters or digits (Unicode).
std::string trim_to_alphanumeric(std::string_view text);

// The address in a store's display name ("Ana Gil (Ana@Example.com)"), lower-cased: the first token
// holding both "@" and "." between white space and ( ) < >, trimmed to letters and digits. Empty
// when there is none.
std::string store_email(std::string_view display_name);

// Adds the lower-cased Outlook addresses, then the lower-cased e-mail of every account.
void collect_known_addresses(const std::vector<std::string>& outlook_addresses,
                             const std::vector<MailAccount>& accounts, KnownAddresses& known);

// The participants that are known: not empty and in `known`, or equal to a configured account's
// e-mail ignoring ASCII case; in their order, duplicates kept.
std::vector<std::string> find_configured_address(const std::vector<std::string>& participants,
                                                 const KnownAddresses& known,
                                                 const std::vector<MailAccount>& accounts);

// The attendees' addresses in their order, then the organizer.
std::vector<std::string> event_participants(const MailEvent& event);

// The first account whose e-mail equals `email` ignoring ASCII case; none when there is none.
const MailAccount* account_for_email(const std::vector<MailAccount>& accounts, std::string_view email);

// Who owns one exported event of the calendar of account `store`.
struct Owner {
  enum class Kind {
    OwnAppointment,  // no known participant: the store's account
    Store,           // the store's account takes part
    Reassigned,      // another configured account takes part
    LeftOut,         // only addresses that are not configured here
  };
  Kind kind = Kind::OwnAppointment;
  const MailAccount* account = nullptr;  // none when left out
  std::string counted;                   // the address counted for Reassigned and LeftOut
};
Owner choose_owner(const MailEvent& event, const MailAccount& store, const std::vector<MailAccount>& accounts,
                   const KnownAddresses& known);

// The version to write for an exported event now owned by `owner_id`, given the stored one: the
// exported event unless the stored one has a higher sequence, in which case the stored version with
// its owner corrected, or none when it needs no change.
std::optional<MailEvent> version_to_store(MailEvent exported, const std::optional<MailEvent>& stored,
                                          const std::string& owner_id);

// The skip reasons of a store that matches no account.
std::string unmatched_store_reason(std::string_view store_email);

// "Outlook no devolvió los calendarios (" + detail + ")": the output, or the error output when
// the output is empty, cut to 300 characters and "…".
std::string unreadable_export_text(std::string_view out, std::string_view err);

}  // namespace quorvel::outlook
