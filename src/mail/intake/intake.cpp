/*
 * Turns a fetched message into a table row plus calendar events, then writes both. prepare_message
 * does the parsing and works only on its arguments, so its PreparedMessage can be built ahead and
 * handed to BatchIntake::store, which needs the database. When a prefix was set, store first looks
 * for the same message under another UIDVALIDITY; otherwise it goes straight to inserting the row
 * and then passes the events to store_events. One row writer serves rows and replies alike for the
 * batch, and new meetings end up as notices in the shared SyncContext.
 */
#include "mail/intake/intake.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "datetime/local_zone.hpp"
#include "ical/parser.hpp"
#include "mail/intake/fingerprint.hpp"
#include "mail/intake/message_parser.hpp"
#include "mail/store/mail_db.hpp"
#include "text/text.hpp"

namespace quorvel::mail {
namespace {

constexpr std::size_t kPreviewChars = 220;
constexpr std::size_t kBodyChars = 200'000;

// The local wall time of an instant, as "%Y-%m-%dT%H:%M".
std::string local_minutes(const datetime::LocalZone& zone, std::time_t t) {
  const auto local = zone.to_local(datetime::UtcTime{std::chrono::seconds{t}});
  return datetime::format_minute_time(datetime::to_local_ms(local));
}

// The words of `text` (split at Unicode white space) joined by single blanks, cut to `n` characters
// as `truncate_chars` cuts; the words past the cut are never joined.
std::string preview_of(std::string_view text, std::size_t n) {
  std::string out;
  std::size_t chars = 0;
  bool gap = false;
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t space = text::space_length_at(text, i); space > 0) {
      gap = true;
      i += space;
      continue;
    }
    // White space counts only once another word follows it, so leading and trailing space leave no
    // trace. The blank and the character after it each use up one of the `n`: "a  b" gives "a …"
    // with n = 2 and "a b" with n = 3.
    const bool blank = gap && !out.empty();
    // UTF-8 continuation bytes (10xxxxxx) are copied but not counted, so "é" uses one of the `n`
    // and a cut never falls inside it.
    const bool starts_char = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (blank || starts_char) {
      if (chars == n) return out + "…";
      ++chars;
    }
    if (blank) {
      out += ' ';
      if (starts_char) {
        if (chars == n) return out + "…";
        ++chars;
      }
    }
    gap = false;
    out += text[i++];
  }
  return out;
}

// Stores the invitations, cancellations and replies of one message; appends the notices.
Result<void> store_events(SyncContext& c, MessageRowWriter& rows, const std::vector<MailEvent>& events,
                          const std::string& stamp, std::uint32_t start) {
  if (events.empty()) return {};
  const std::string email = text::unicode_lower(c.account.email);
  const std::string today = c.local_now().substr(0, 10);
  for (const MailEvent& e : events) {
    // A reply changes no event. Only the first attendee whose address equals the lowercased
    // account address counts, and an empty partstat stores nothing.
    if (e.method == "REPLY") {
      for (const auto& attendee : e.attendees) {
        if (attendee.email != email) continue;
        if (!attendee.partstat.empty()) {
          if (auto r = rows.store_reply(e.uid, attendee.partstat, stamp); !r) return r;
        }
        break;
      }
      continue;
    }
    // The sequence number decides which version stays: with 3 stored, an arriving 3 or 4 replaces
    // the event and a 2 is passed over.
    const auto stored = load_event(*c.db, event_storage_key(e));
    bool is_new = false;
    if (!stored) {
      if (auto u = upsert_event(*c.db, e); !u) return u;
      // A cancellation of an event not yet held is stored too, but brings no notice.
      is_new = !e.cancelled;
    } else if (e.sequence >= stored->sequence) {
      if (auto u = upsert_event(*c.db, e); !u) return u;
    }
    if (start != 0 && is_new) {
      // Dates written year first order by day when compared as text, and today still counts as
      // upcoming. The test of byte 10 makes sure that the cut after ten bytes does not split a
      // character.
      const bool upcoming = e.start.size() >= 10 && (e.start.size() == 10 || (static_cast<unsigned char>(e.start[10]) & 0xC0) != 0x80) &&
                            e.start.substr(0, 10) >= today;
      // Recurring events and members of a series are announced even when their own start has
      // passed, since later occurrences may follow.
      if (upcoming || e.recurrence || !e.series.empty()) c.notices.push_back({e.subject, e.start});
    }
  }
  return {};
}

}  // namespace

std::string message_row_id(const std::string& account, const std::string& folder, std::uint32_t uid_validity,
                           std::uint32_t uid) {
  return account + "|" + folder + "|" + std::to_string(uid_validity) + "|" + std::to_string(uid);
}

std::string message_row_prefix(const std::string& account, const std::string& folder, std::uint32_t uid_validity) {
  // The placeholder UID is a single digit, so one pop_back leaves the closing bar: "a|INBOX|7|0"
  // becomes "a|INBOX|7|", which does not match ids under UIDVALIDITY 70.
  std::string id = message_row_id(account, folder, uid_validity, 0);
  id.pop_back();  // the UID 0
  return id;
}

PreparedMessage prepare_message(const std::string& account_id, const std::string& folder, std::uint32_t uid_validity,
                                const datetime::LocalZone& zone, const FetchedMessage& message) {
  PreparedMessage out;
  out.uid = message.uid;
  MessageRow& row = out.row;
  row.id = message_row_id(account_id, folder, uid_validity, message.uid);
  // Bytes in memory win over the file. With neither, parse_message gets empty input and returns
  // nothing, which leads to the fallback row.
  const auto parsed = message.bytes.empty() && message.copy ? parse_message_file(*message.copy, message.full)
                                                            : parse_message(message.bytes, message.full);
  if (parsed) {
    row.message_id = parsed->message_id;
    row.from_name = parsed->from_name;
    row.from_email = parsed->from_email;
    row.subject = parsed->subject ? std::string(text::trim(*parsed->subject)) : "(sin asunto)";
    row.date = parsed->date ? local_minutes(zone, *parsed->date) : "";
    if (message.full) {
      const std::string_view body = text::trim(parsed->body);
      row.preview = preview_of(body, kPreviewChars);
      row.body = truncate_chars(body, kBodyChars);
      for (const auto& text : parsed->calendars) {
        if (out.events.size() >= kMaxEventsPerMessage) break;
        auto found = ical::parse_ics(text, account_id);
        // With 20 events held and 10 found in this part, the room is 5 and the part's first five
        // are kept.
        const std::size_t room = std::min(found.size(), kMaxEventsPerMessage - out.events.size());
        out.events.insert(out.events.end(), std::make_move_iterator(found.begin()),
                          std::make_move_iterator(found.begin() + static_cast<std::ptrdiff_t>(room)));
      }
      for (const auto& e : out.events) row.has_invite = row.has_invite || e.method != "REPLY";
    }
  } else {
    row.subject = "(sin asunto)";
  }
  if (message.full && message.copy) row.raw_path = message.copy->string();
  // A size of 0 goes in for a message fetched without its body, whose byte count would not be that
  // of the whole message.
  row.fingerprint = !message.bytes.empty() ? message_fingerprint(header_block(message.bytes), message.full ? message.bytes.size() : 0)
                    : message.copy        ? file_fingerprint(*message.copy)
                                          : "";
  return out;
}

// `folder` and `context` are kept by reference, so both must outlive the batch.
BatchIntake::BatchIntake(SyncContext& context, const std::string& folder, std::uint32_t start,
                         std::optional<std::uint32_t> changed_uid_validity)
    : context_(context), folder_(folder), start_(start), rows_(*context.db, context.account.id, folder) {
  if (changed_uid_validity) current_prefix_ = message_row_prefix(context.account.id, folder, *changed_uid_validity);
}

Result<void> BatchIntake::store(const PreparedMessage& message) {
  SyncContext& c = context_;
  // Settled once, so that the duplicate check, the row and the stamp of the replies all carry the
  // same date.
  const std::string date = message.row.date.empty() ? c.local_now() : message.row.date;
  if (current_prefix_) {
    auto before = rows_.stored_before(message.row, date, *current_prefix_);
    if (!before) return before;
    // Returning here also skips the events, so a message already held neither stores its replies
    // again nor repeats a notice.
    if (*before) {
      if (!message.row.raw_path.empty()) (void)std::remove(message.row.raw_path.c_str());
      return {};
    }
  }
  if (auto inserted = rows_.insert(message.row, message.uid, date); !inserted) return inserted;
  return store_events(c, rows_, message.events, date, start_);
}

}  // namespace quorvel::mail
