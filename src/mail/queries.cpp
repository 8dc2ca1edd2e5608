/*
 * Answers the mail panel's reads from the messages table: a filtered page, a single message and
 * the folder list. SQL narrows by account and search text and sorts by date, while the folder
 * filter and the paging run in C++, because they work on the display name that row_to_message
 * derives from the stored folder. Both message queries build their results through row_to_message,
 * which checks column types strictly; the list leaves out a row that fails, the single lookup
 * returns the error.
 */
#include "mail/queries.hpp"

#include <sqlite3.h>

#include <algorithm>

#include "ical/text.hpp"
#include "mail/folder_names.hpp"

namespace quorvel::mail {
namespace {

// An empty parameter switches its condition off, so one statement serves every mix of filters. It
// has no LIMIT, since the rows still have to be filtered by folder afterwards.
constexpr std::string_view kListMessages =
    "SELECT * FROM messages\n"
    "WHERE (?1 = '' OR account_id = ?1)\n"
    "AND (?2 = '' OR lower(subject) LIKE ?2 OR lower(from_name) LIKE ?2\n"
    "OR lower(from_email) LIKE ?2 OR lower(preview) LIKE ?2)\n"
    "ORDER BY date DESC";

// Compared with display names by exact spelling, so it must match what folder_display_name gives
// for the inbox.
constexpr std::string_view kInbox = "Bandeja de entrada";

// The column's index by name in the statement's result.
int column(const sqlite::Statement& row, const char* name) {
  sqlite3_stmt* st = row.handle();
  for (int i = 0, n = sqlite3_column_count(st); i < n; ++i) {
    if (std::string_view(sqlite3_column_name(st, i)) == name) return i;
  }
  return -1;
}

Result<std::string> text_of(const sqlite::Statement& row, const char* name) {
  const int i = column(row, name);
  // The type is checked first because SQLite would otherwise turn a number into text without
  // complaint; NULL is refused too.
  if (i < 0 || sqlite3_column_type(row.handle(), i) != SQLITE_TEXT) {
    return make_error(std::string("Invalid column type at column ") + name);
  }
  return row.column_text(i).value_or("");
}

}  // namespace

std::string search_pattern(const std::optional<std::string>& text) {
  if (!text) return "";
  // Text of nothing but white space gives the empty pattern, which means no search, instead of
  // "%%"; " Hola " becomes "%hola%".
  const std::string lowered = ical::unicode_lower(ical::trim(*text));
  return lowered.empty() ? "" : "%" + lowered + "%";
}

std::int64_t page_limit(const std::optional<std::int64_t>& limit) {
  if (!limit) return 200;
  // Out-of-range values are moved to the nearest bound: 0 gives 1 and 5000 gives 1000.
  return std::clamp<std::int64_t>(*limit, 1, 1000);
}

Result<MailMessage> row_to_message(const sqlite::Statement& row, bool with_body) {
  MailMessage m;
  struct Field {
    const char* name;
    std::string* into;
  } fields[] = {{"id", &m.id},           {"account_id", &m.accountId}, {"folder", &m.folder},
                {"message_id", &m.messageId}, {"from_name", &m.fromName}, {"from_email", &m.fromEmail},
                {"subject", &m.subject}, {"date", &m.date},            {"preview", &m.preview}};
  for (const auto& f : fields) {
    auto value = text_of(row, f.name);
    if (!value) return make_error(value.error());
    *f.into = std::move(*value);
  }
  // From here on the message carries the display name; a caller's folder filter has to use that
  // form.
  m.folder = folder_display_name(m.folder);
  if (with_body) {
    auto body = text_of(row, "body");
    if (!body) return make_error(body.error());
    m.body = std::move(*body);
  }
  const int invite = column(row, "has_invite");
  if (invite < 0 || sqlite3_column_type(row.handle(), invite) != SQLITE_INTEGER) {
    return make_error("Invalid column type at column has_invite");
  }
  m.hasInvite = row.column_int64(invite) != 0;
  auto raw = text_of(row, "raw_path");
  if (!raw) return make_error(raw.error());
  // Tells only whether a path is stored; the file itself is not looked for.
  m.hasRaw = !raw->empty();
  return m;
}

Result<std::vector<MailMessage>> query_messages(sqlite::Connection& db, const MessageQuery& q) {
  auto st = db.prepare(kListMessages);
  if (!st) return make_error(st.error());
  if (auto b = st->bind(1, q.account_id.value_or("")); !b) return make_error(b.error());
  if (auto b = st->bind(2, search_pattern(q.text)); !b) return make_error(b.error());
  const std::int64_t limit = page_limit(q.limit);
  std::int64_t skip = q.offset && *q.offset > 0 ? *q.offset : 0;
  const bool by_folder = q.folder && !q.folder->empty();
  std::vector<MailMessage> out;
  while (static_cast<std::int64_t>(out.size()) < limit) {
    auto row = st->step();
    if (!row || !*row) break;
    auto m = row_to_message(*st, false);
    if (!m) continue;
    // Must come before the offset is counted, so that the offset refers to messages of the chosen
    // folder. With offset 2 and limit 3, the first two matches are dropped and the third to fifth
    // returned.
    if (by_folder && m->folder != *q.folder) continue;
    if (skip > 0) {
      --skip;
      continue;
    }
    out.push_back(std::move(*m));
  }
  return out;
}

Result<std::optional<MailMessage>> query_message(sqlite::Connection& db, const std::string& id,
                                                 const std::optional<std::string>& message_id) {
  auto first = [&](std::string_view sql, const std::string& value) -> Result<std::optional<MailMessage>> {
    auto st = db.prepare(sql);
    if (!st) return make_error(st.error());
    if (auto b = st->bind(1, value); !b) return make_error(b.error());
    auto row = st->step();
    if (!row) return make_error(row.error());
    if (!*row) return std::optional<MailMessage>{};
    auto m = row_to_message(*st, true);
    if (!m) return make_error(m.error());
    return std::optional<MailMessage>{std::move(*m)};
  };
  auto by_id = first("SELECT * FROM messages WHERE id = ?1", id);
  // An error or a hit ends the search here. The Message-ID is tried only when the id found
  // nothing, for example after the message got a new row id.
  if (!by_id || *by_id || !message_id || message_id->empty()) return by_id;
  // The comparison yields 1 or 0, so descending order puts a copy in INBOX ahead of those in other
  // folders.
  return first("SELECT * FROM messages WHERE message_id = ?1 ORDER BY (folder = 'INBOX') DESC LIMIT 1", *message_id);
}

bool folder_display_less(const std::string& a, const std::string& b) {
  const bool a_inbox = a == kInbox;
  const bool b_inbox = b == kInbox;
  // When exactly one of the two is the inbox, it comes first; otherwise the lowercased names
  // decide, and equal names compare as not less, as sorting requires.
  if (a_inbox != b_inbox) return a_inbox;
  return ical::unicode_lower(a) < ical::unicode_lower(b);
}

Result<std::vector<std::string>> query_folders(sqlite::Connection& db) {
  auto st = db.prepare("SELECT DISTINCT folder FROM messages");
  if (!st) return make_error(st.error());
  std::vector<std::string> names;
  for (;;) {
    auto row = st->step();
    if (!row || !*row) break;
    if (auto raw = st->column_text(0)) names.push_back(folder_display_name(*raw));
  }
  std::stable_sort(names.begin(), names.end(), folder_display_less);
  // DISTINCT works on the stored names, before they become display names, so equal ones can still
  // turn up. unique compares neighbours only and therefore needs the sort first.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace quorvel::mail
