/*
 * Decides which configured account an exported Outlook event belongs to and which version of it is
 * kept, working only on the values passed in. store_email finds the address in a store's name;
 * choose_owner narrows an event's participants to known addresses and picks the owner from them;
 * version_to_store then weighs the event against the stored copy by sequence number. The known
 * addresses must be collected before choose_owner runs, because an address outside that set counts
 * only when it belongs to an account. The account pointers handed out refer to the caller's own
 * objects, which must stay in place while they are used.
 */
#include "desktop/outlook/import_rules.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "text/text.hpp"

namespace quorvel::outlook {

namespace {

// The size check comes first so that b[i] stays in range for every index of `a`.
bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (text::ascii_lower(a[i]) != text::ascii_lower(b[i])) return false;
  }
  return true;
}

// A negative value is what U8_NEXT yields for malformed UTF-8, so broken bytes are trimmed like
// punctuation. Besides plain digits, letter numbers such as "Ⅷ" and other numbers such as "½"
// count.
bool alphanumeric(UChar32 c) {
  if (c < 0) return false;
  if (u_isUAlphabetic(c)) return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Whether the character that starts at text[at] is alphanumeric; `next` gets where the next one starts.
bool alphanumeric_at(std::string_view text, std::size_t at, std::size_t& next) {
  std::int32_t i = static_cast<std::int32_t>(at);
  UChar32 c = 0;
  // Advances `i` by at least one byte even on malformed input, which is what lets the callers'
  // loops end.
  U8_NEXT(text.data(), i, static_cast<std::int32_t>(text.size()), c);
  next = static_cast<std::size_t>(i);
  return alphanumeric(c);
}

bool separates_tokens(char c) { return c == '(' || c == ')' || c == '<' || c == '>'; }

constexpr std::size_t kDetailLimit = 300;

// The first `limit` characters of `text`, and "…" when there were more.
std::string cut_characters(std::string_view text, std::size_t limit) {
  std::size_t at = 0;
  // Counts code points, not bytes, so the cut never falls inside a UTF-8 sequence.
  for (std::size_t count = 0; at < text.size() && count < limit; ++count) {
    std::int32_t i = static_cast<std::int32_t>(at);
    UChar32 c = 0;
    U8_NEXT(text.data(), i, static_cast<std::int32_t>(text.size()), c);
    at = static_cast<std::size_t>(i);
  }
  std::string out(text.substr(0, at));
  // Bytes remain only when the limit ended the loop: a text of exactly `limit` characters gets no
  // ellipsis.
  if (at < text.size()) out += "\u2026";
  return out;
}

}  // namespace

std::string trim_to_alphanumeric(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool found = false;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t next = at;
    if (alphanumeric_at(text, at, next)) {
      if (!found) begin = at;
      found = true;
      end = next;
    }
    at = next;
  }
  if (!found) return {};
  return std::string(text.substr(begin, end - begin));
}

std::string store_email(std::string_view display_name) {
  std::size_t at = 0;
  while (at < display_name.size()) {
    std::size_t start = at;
    // Skips separators, then takes the token up to the next one.
    for (;;) {
      if (start >= display_name.size()) return {};
      if (const std::size_t space = text::space_length_at(display_name, start)) {
        start += space;
      } else if (separates_tokens(display_name[start])) {
        ++start;
      } else {
        break;
      }
    }
    // `start` rests on a character that separates nothing, so the token is never empty and `at`
    // moves forward on each round.
    std::size_t end = start;
    while (end < display_name.size() && !separates_tokens(display_name[end]) &&
           text::space_length_at(display_name, end) == 0)
      ++end;
    const std::string_view token = display_name.substr(start, end - start);
    if (token.find('@') != std::string_view::npos && token.find('.') != std::string_view::npos)
      return text::unicode_lower(trim_to_alphanumeric(token));
    at = end;
  }
  return {};
}

void collect_known_addresses(const std::vector<std::string>& outlook_addresses,
                             const std::vector<MailAccount>& accounts, KnownAddresses& known) {
  for (const auto& address : outlook_addresses) known.insert(text::unicode_lower(address));
  for (const auto& account : accounts) known.insert(text::unicode_lower(account.email));
}

std::vector<std::string> find_configured_address(const std::vector<std::string>& participants,
                                                 const KnownAddresses& known,
                                                 const std::vector<MailAccount>& accounts) {
  std::vector<std::string> found;
  for (const auto& address : participants) {
    if (address.empty()) continue;
    if (known.count(address) > 0 || account_for_email(accounts, address) != nullptr) found.push_back(address);
  }
  return found;
}

std::vector<std::string> event_participants(const MailEvent& event) {
  std::vector<std::string> participants;
  participants.reserve(event.attendees.size() + 1);
  for (const auto& attendee : event.attendees) participants.push_back(attendee.email);
  // The organizer goes last, so choose_owner reports a known attendee before the organizer when an
  // event is left out.
  participants.push_back(event.organizer);
  return participants;
}

const MailAccount* account_for_email(const std::vector<MailAccount>& accounts, std::string_view email) {
  for (const auto& account : accounts) {
    if (ascii_iequal(account.email, email)) return &account;
  }
  return nullptr;
}

// The order of the tests is the priority: the store's own account wins wherever it stands among
// the participants, then the other accounts, and only then is the event left out.
Owner choose_owner(const MailEvent& event, const MailAccount& store, const std::vector<MailAccount>& accounts,
                   const KnownAddresses& known) {
  const auto present = find_configured_address(event_participants(event), known, accounts);
  if (present.empty()) return Owner{Owner::Kind::OwnAppointment, &store, {}};
  for (const auto& address : present) {
    if (ascii_iequal(address, store.email)) return Owner{Owner::Kind::Store, &store, {}};
  }
  for (const auto& account : accounts) {
    for (const auto& address : present) {
      if (ascii_iequal(address, account.email)) return Owner{Owner::Kind::Reassigned, &account, account.email};
    }
  }
  // Reached when the known participants come only from the Outlook profile; there is no account to
  // own the event.
  return Owner{Owner::Kind::LeftOut, nullptr, present.front()};
}

std::optional<MailEvent> version_to_store(MailEvent exported, const std::optional<MailEvent>& stored,
                                          const std::string& owner_id) {
  exported.accountId = owner_id;
  // Equal sequences favour the export, so importing again refreshes the event. With 3 stored and 2
  // exported, the stored content is kept and only its owner may change.
  if (!stored || stored->sequence <= exported.sequence) return exported;
  if (stored->accountId == owner_id) return std::nullopt;
  MailEvent kept = *stored;
  kept.accountId = owner_id;
  return kept;
}

std::string unmatched_store_reason(std::string_view email) {
  if (email.empty()) return "No se reconoce el correo de este calendario";
  return "Añade primero la cuenta " + std::string(email) + " en la app";
}

std::string unreadable_export_text(std::string_view out, std::string_view err) {
  return "Outlook no devolvió los calendarios (" + cut_characters(out.empty() ? err : out, kDetailLimit) + ")";
}

}  // namespace quorvel::outlook
