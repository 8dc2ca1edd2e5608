#include "mail/store/queries.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <string>

#include "mail/folder_names.hpp"
#include "mail/store/like_any.hpp"
#include "mail/store/search_fold.hpp"
#include "mail/store/search_index.hpp"
#include "text/text.hpp"

namespace quorvel::mail {
namespace {

constexpr std::string_view kListMessages =
    "SELECT * FROM messages\n"
    "WHERE (?1 = '' OR account_id = ?1)\n"
    "AND (?2 = '' OR quorvel_fold(subject) LIKE ?2 OR quorvel_fold(from_name) LIKE ?2\n"
    "OR quorvel_fold(from_email) LIKE ?2 OR quorvel_fold(preview) LIKE ?2)\n"
    "ORDER BY date DESC";

// The same list among the rows the search index found for ?3 (and those not indexed yet), with the
// same conditions on each of them and in the same order (ties by row, as the date index gives them
// to the statement above): read from those rows and sorted, when they are few; when they are many,
// by the date index as above, each row looked up among them first.
constexpr std::string_view kListFew =
    "SELECT * FROM messages\n"
    "WHERE rowid IN (SELECT rowid FROM messages_search WHERE messages_search MATCH ?3\n"
    "UNION ALL SELECT id FROM messages_search_pending)\n"
    "AND (?1 = '' OR account_id = ?1)\n"
    "AND (?2 = '' OR quorvel_fold(subject) LIKE ?2 OR quorvel_fold(from_name) LIKE ?2\n"
    "OR quorvel_fold(from_email) LIKE ?2 OR quorvel_fold(preview) LIKE ?2)\n"
    "ORDER BY date DESC, rowid";
constexpr std::string_view kListMany =
    "SELECT * FROM messages\n"
    "WHERE +rowid IN (SELECT rowid FROM messages_search WHERE messages_search MATCH ?3\n"
    "UNION ALL SELECT id FROM messages_search_pending)\n"
    "AND (?1 = '' OR account_id = ?1)\n"
    "AND (?2 = '' OR quorvel_fold(subject) LIKE ?2 OR quorvel_fold(from_name) LIKE ?2\n"
    "OR quorvel_fold(from_email) LIKE ?2 OR quorvel_fold(preview) LIKE ?2)\n"
    "ORDER BY date DESC, rowid";

// The same list read from the whole table in its own order and sorted (now only where the two-step
// list below cannot be used): for a text the index cannot
// narrow down that the newest-first scan did not find a page of soon (a rare one), reading the table
// front to back costs far less than looking each row up from the date index.
constexpr std::string_view kListUnindexed =
    "SELECT * FROM messages NOT INDEXED\n"
    "WHERE (?1 = '' OR account_id = ?1)\n"
    "AND (?2 = '' OR quorvel_fold(subject) LIKE ?2 OR quorvel_fold(from_name) LIKE ?2\n"
    "OR quorvel_fold(from_email) LIKE ?2 OR quorvel_fold(preview) LIKE ?2)\n"
    "ORDER BY date DESC, rowid";

// For a text the index cannot narrow down (one or two characters), the same list in two steps:
// the rows that match, read by the columns that decide it alone (the four searched ones through
// quorvel_like_any, which gives the rows the LIKEs above give; see like_any.hpp), whether the row
// can be read as a message (the column types row_to_message wants) and its folder; then the page's
// rows by rowid. Newest first through the date index, within a budget, as above; then the whole
// table read in its own order and sorted, its sorter holding the rowid, date and folder of each
// row found instead of the whole row.
#define QUORVEL_FIND_COLUMNS                                                                             \
  "SELECT rowid, folder,\n"                                                                              \
  "typeof(id) = 'text' AND typeof(account_id) = 'text' AND typeof(folder) = 'text'\n"                    \
  "AND typeof(message_id) = 'text' AND typeof(from_name) = 'text' AND typeof(from_email) = 'text'\n"     \
  "AND typeof(subject) = 'text' AND typeof(date) = 'text' AND typeof(preview) = 'text'\n"                \
  "AND typeof(has_invite) = 'integer' AND typeof(raw_path) = 'text'\n"
#define QUORVEL_FIND_CONDITIONS                                                                          \
  "WHERE (?1 = '' OR account_id = ?1)\n"                                                                 \
  "AND quorvel_like_any(?2, subject, from_name, from_email, preview)\n"                                  \
  "ORDER BY date DESC, rowid"
constexpr std::string_view kFindNewest = QUORVEL_FIND_COLUMNS "FROM messages\n" QUORVEL_FIND_CONDITIONS;
constexpr std::string_view kFindUnindexed = QUORVEL_FIND_COLUMNS "FROM messages NOT INDEXED\n" QUORVEL_FIND_CONDITIONS;
#undef QUORVEL_FIND_COLUMNS
#undef QUORVEL_FIND_CONDITIONS
constexpr std::string_view kMessageByRow = "SELECT * FROM messages WHERE rowid = ?1";

constexpr std::string_view kCountFound =
    "SELECT count(*) FROM (SELECT rowid FROM messages_search WHERE messages_search MATCH ?1\n"
    "UNION ALL SELECT id FROM messages_search_pending LIMIT ?2)";

// Up to this many rows found by the index, the list reads them and sorts them.
constexpr std::int64_t kFewFound = 2000;
// Beyond it, the text is common and the newest-first scan meets its page soon: it gets this many
// steps of SQLite's machine (some 5,000 rows) before the list goes through the index instead, for a
// text common only among older messages (or, for a text the index cannot narrow down, reads the
// whole table).
constexpr int kScanSteps = 100'000;
constexpr int kStepsPerCheck = 1'000;
// The budget of the two-step list's newest-first scan: some 2,800 rows (its rows take fewer steps
// than the statement's above, which reads and folds each column apart, but each one looked up from
// the date index costs some ten times what a row of the whole-table read costs, so that a text
// rarer than a page in those rows is read from the whole table sooner).
constexpr int kShortScanSteps = 25'000;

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
  if (i < 0 || sqlite3_column_type(row.handle(), i) != SQLITE_TEXT) {
    return make_error(std::string("Invalid column type at column ") + name);
  }
  return row.column_text(i).value_or("");
}

// How the list is read for a search pattern: by the plain statement, or through the search index.
struct Plan {
  enum Kind { Scan, Few, Many } kind = Scan;
  std::string match;  // the index's MATCH text, unless Scan
};

Plan plan_for(sqlite::Connection& db, const std::string& pattern) {
  if (pattern.empty() || !has_search_index(db)) return {};
  auto match = search_index_match(pattern);
  if (!match) return {};
  auto count = db.prepare(kCountFound);
  if (!count || !count->bind(1, *match) || !count->bind(2, kFewFound + 1)) return {};  // no index
  auto row = count->step();
  if (!row || !*row) return {};
  return {count->column_int64(0) <= kFewFound ? Plan::Few : Plan::Many, std::move(*match)};
}

// Interrupts the connection's statements once they have run `steps` steps, for as long as it lives.
class StepBudget {
 public:
  StepBudget(sqlite::Connection& db, int steps) : db_(db.handle()), checks_left_(steps / kStepsPerCheck) {
    sqlite3_progress_handler(db_, kStepsPerCheck, &StepBudget::check, this);
  }
  ~StepBudget() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }
  StepBudget(const StepBudget&) = delete;
  StepBudget& operator=(const StepBudget&) = delete;

 private:
  static int check(void* self) { return --static_cast<StepBudget*>(self)->checks_left_ < 0 ? 1 : 0; }
  sqlite3* db_;
  int checks_left_;
};

// One page of the list read with `sql`; none when the step budget ran out first.
Result<std::optional<std::vector<MailMessage>>> read_page(sqlite::Connection& db, std::string_view sql,
                                                          const MessageQuery& q, const std::string& pattern,
                                                          const std::string& match) {
  auto st = db.prepare(sql);
  if (!st) return st;
  if (auto b = st->bind(1, q.account_id.value_or("")); !b) return b;
  if (auto b = st->bind(2, pattern); !b) return b;
  if (!match.empty()) {
    if (auto b = st->bind(3, match); !b) return b;
  }
  const std::int64_t limit = page_limit(q.limit);
  std::int64_t skip = q.offset && *q.offset > 0 ? *q.offset : 0;
  const bool by_folder = q.folder && !q.folder->empty();
  std::vector<MailMessage> out;
  while (static_cast<std::int64_t>(out.size()) < limit) {
    auto row = st->step();
    if (!row && sqlite3_errcode(db.handle()) == SQLITE_INTERRUPT) return std::optional<std::vector<MailMessage>>{};
    if (!row || !*row) break;
    auto m = row_to_message(*st, false);
    if (!m) continue;
    if (by_folder && m->folder != *q.folder) continue;
    if (skip > 0) {
      --skip;
      continue;
    }
    out.push_back(std::move(*m));
  }
  return std::optional<std::vector<MailMessage>>{std::move(out)};
}

// The rowids of one page of the two-step list read with `sql` (the same rows in the same order as
// read_page gives with kListMessages); none when the step budget ran out first.
Result<std::optional<std::vector<std::int64_t>>> find_page(sqlite::Connection& db, std::string_view sql,
                                                           const MessageQuery& q, const std::string& pattern) {
  auto st = db.prepare(sql);
  if (!st) return st;
  if (auto b = st->bind(1, q.account_id.value_or("")); !b) return b;
  if (auto b = st->bind(2, pattern); !b) return b;
  const std::int64_t limit = page_limit(q.limit);
  std::int64_t skip = q.offset && *q.offset > 0 ? *q.offset : 0;
  const bool by_folder = q.folder && !q.folder->empty();
  std::vector<std::int64_t> rows;
  while (static_cast<std::int64_t>(rows.size()) < limit) {
    auto row = st->step();
    if (!row && sqlite3_errcode(db.handle()) == SQLITE_INTERRUPT) return std::optional<std::vector<std::int64_t>>{};
    if (!row || !*row) break;
    if (st->column_int64(2) == 0) continue;  // a row that row_to_message cannot read
    if (by_folder && folder_display_name(st->column_text(1).value_or("")) != *q.folder) continue;
    if (skip > 0) {
      --skip;
      continue;
    }
    rows.push_back(st->column_int64(0));
  }
  return std::optional<std::vector<std::int64_t>>{std::move(rows)};
}

// The messages of the rows found, in their order.
Result<std::vector<MailMessage>> read_rows(sqlite::Connection& db, const std::vector<std::int64_t>& rows) {
  std::vector<MailMessage> out;
  if (rows.empty()) return out;
  auto st = db.prepare(kMessageByRow);
  if (!st) return st;
  out.reserve(rows.size());
  for (const std::int64_t rowid : rows) {
    if (auto r = st->reset(); !r) return r;
    if (auto b = st->bind(1, rowid); !b) return b;
    auto row = st->step();
    if (!row) return row;
    if (!*row) continue;
    if (auto m = row_to_message(*st, false)) out.push_back(std::move(*m));
  }
  return out;
}

// The list for a text the index cannot narrow down, in two steps (see kFindNewest) and in one
// snapshot of the file; none when this connection's LIKE is not the one quorvel_like_any stands for
// (the caller then reads the list as before).
std::optional<Result<std::vector<MailMessage>>> read_short_page(sqlite::Connection& db, const MessageQuery& q,
                                                                const std::string& pattern) {
  if (!like_is_builtin(db) || !define_like_any(db)) return std::nullopt;
  std::optional<sqlite::Transaction> snapshot;
  if (!db.in_transaction()) {
    auto begun = sqlite::Transaction::begin(db);
    if (!begun) return std::nullopt;
    snapshot.emplace(std::move(*begun));
  }
  std::optional<StepBudget> budget(std::in_place, db, kShortScanSteps);
  auto found = find_page(db, kFindNewest, q, pattern);
  budget.reset();
  if (!found) return Result<std::vector<MailMessage>>(std::move(found).failure());
  if (!*found) {
    found = find_page(db, kFindUnindexed, q, pattern);
    if (!found) return Result<std::vector<MailMessage>>(std::move(found).failure());
  }
  return read_rows(db, std::move(*found).value_or(std::vector<std::int64_t>{}));
}

}  // namespace

std::string search_pattern(const std::optional<std::string>& text) {
  if (!text) return "";
  const std::string folded = search_fold(text::trim(*text));
  return folded.empty() ? "" : "%" + folded + "%";
}

std::int64_t page_limit(const std::optional<std::int64_t>& limit) {
  if (!limit) return 200;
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
    if (!value) return value;
    *f.into = std::move(*value);
  }
  m.folder = folder_display_name(m.folder);
  if (with_body) {
    auto body = text_of(row, "body");
    if (!body) return body;
    m.body = std::move(*body);
  }
  const int invite = column(row, "has_invite");
  if (invite < 0 || sqlite3_column_type(row.handle(), invite) != SQLITE_INTEGER) {
    return make_error("Invalid column type at column has_invite");
  }
  m.hasInvite = row.column_int64(invite) != 0;
  auto raw = text_of(row, "raw_path");
  if (!raw) return raw;
  m.hasRaw = !raw->empty();
  return m;
}

Result<std::vector<MailMessage>> query_messages(sqlite::Connection& db, const MessageQuery& q) {
  if (!define_search_fold(db)) return make_error(db.last_error());
  const std::string pattern = search_pattern(q.text);
  const Plan plan = plan_for(db, pattern);
  // A common text fills its page early in the newest-first scan: that scan is tried first, within a
  // budget, for a text the index finds many rows of or cannot narrow down at all. A text it cannot
  // narrow down is read in two steps (read_short_page), unless this connection's LIKE is not the
  // built-in one: then by the statements below, as it always could.
  const bool scanned = plan.kind == Plan::Scan && !pattern.empty();
  if (scanned) {
    if (auto page = read_short_page(db, q, pattern)) return std::move(*page);
  }
  if (plan.kind == Plan::Many || scanned) {
    std::optional<StepBudget> budget(std::in_place, db, kScanSteps);
    auto page = read_page(db, kListMessages, q, pattern, {});
    budget.reset();
    if (!page) return page;
    if (*page) return std::move(**page);
  }
  const std::string_view sql = plan.kind == Plan::Few    ? kListFew
                               : plan.kind == Plan::Many ? kListMany
                               : scanned                 ? kListUnindexed
                                                         : kListMessages;
  auto page = read_page(db, sql, q, pattern, plan.match);
  if (!page) return page;
  return std::move(*page).value_or(std::vector<MailMessage>{});
}

Result<std::optional<MailMessage>> query_message(sqlite::Connection& db, const std::string& id,
                                                 const std::optional<std::string>& message_id) {
  auto first = [&](std::string_view sql, const std::string& value) -> Result<std::optional<MailMessage>> {
    auto st = db.prepare(sql);
    if (!st) return st;
    if (auto b = st->bind(1, value); !b) return b;
    auto row = st->step();
    if (!row) return row;
    if (!*row) return std::optional<MailMessage>{};
    auto m = row_to_message(*st, true);
    if (!m) return m;
    return std::optional<MailMessage>{std::move(*m)};
  };
  auto by_id = first("SELECT * FROM messages WHERE id = ?1", id);
  if (!by_id || *by_id || !message_id || message_id->empty()) return by_id;
  return first("SELECT * FROM messages WHERE message_id = ?1 ORDER BY (folder = 'INBOX') DESC LIMIT 1", *message_id);
}

bool folder_display_less(const std::string& a, const std::string& b) {
  const bool a_inbox = a == kInbox;
  const bool b_inbox = b == kInbox;
  if (a_inbox != b_inbox) return a_inbox;
  return text::unicode_lower(a) < text::unicode_lower(b);
}

Result<std::vector<std::string>> query_folders(sqlite::Connection& db) {
  auto st = db.prepare("SELECT DISTINCT folder FROM messages");
  if (!st) return st;
  std::vector<std::string> names;
  for (;;) {
    auto row = st->step();
    if (!row || !*row) break;
    if (auto raw = st->column_text(0)) names.push_back(folder_display_name(*raw));
  }
  std::stable_sort(names.begin(), names.end(), folder_display_less);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace quorvel::mail
