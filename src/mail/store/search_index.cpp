#include "mail/store/search_index.hpp"

#include "mail/store/search_fold.hpp"

namespace quorvel::mail {
namespace {

// Contentless (content=''): the index keeps only the trigrams, so a row is taken out with the values
// it was put in with, which the triggers have at hand. It holds the columns as quorvel_fold gives
// them (case and accents folded), as the searches compare them, so it finds a superset of what they
// match. A new or changed row waits in messages_search_pending until `index_pending_messages` puts
// it in: one statement for a whole batch, where an insert into the index for each row would cost
// several times as much; meanwhile every search takes it as found.
constexpr std::string_view kCreateSearchIndex = R"(
CREATE VIRTUAL TABLE messages_search USING fts5(subject, from_name, from_email, preview, content='', tokenize='trigram');
CREATE TABLE messages_search_pending (id INTEGER PRIMARY KEY);
CREATE TRIGGER messages_search_insert AFTER INSERT ON messages BEGIN
  INSERT OR IGNORE INTO messages_search_pending (id) VALUES (new.rowid);
END;
CREATE TRIGGER messages_search_delete AFTER DELETE ON messages BEGIN
  INSERT INTO messages_search (messages_search, rowid, subject, from_name, from_email, preview)
  SELECT 'delete', old.rowid, quorvel_fold(old.subject), quorvel_fold(old.from_name), quorvel_fold(old.from_email),
         quorvel_fold(old.preview)
  WHERE NOT EXISTS (SELECT 1 FROM messages_search_pending WHERE id = old.rowid);
  DELETE FROM messages_search_pending WHERE id = old.rowid;
END;
CREATE TRIGGER messages_search_update AFTER UPDATE OF subject, from_name, from_email, preview ON messages BEGIN
  INSERT INTO messages_search (messages_search, rowid, subject, from_name, from_email, preview)
  SELECT 'delete', old.rowid, quorvel_fold(old.subject), quorvel_fold(old.from_name), quorvel_fold(old.from_email),
         quorvel_fold(old.preview)
  WHERE NOT EXISTS (SELECT 1 FROM messages_search_pending WHERE id = old.rowid);
  INSERT OR IGNORE INTO messages_search_pending (id) VALUES (new.rowid);
END;
INSERT INTO messages_search_pending (id) SELECT rowid FROM messages;
)";

constexpr std::string_view kIndexPending = R"(
INSERT INTO messages_search (rowid, subject, from_name, from_email, preview)
SELECT m.rowid, quorvel_fold(m.subject), quorvel_fold(m.from_name), quorvel_fold(m.from_email), quorvel_fold(m.preview)
FROM messages_search_pending p JOIN messages m ON m.rowid = p.id;
DELETE FROM messages_search_pending;
)";

// An index made before it held folded texts (its triggers do not fold) is dropped with its triggers
// and made again; the messages rows stay as they are.
constexpr std::string_view kDropSearchIndex = R"(
DROP TRIGGER IF EXISTS messages_search_insert;
DROP TRIGGER IF EXISTS messages_search_delete;
DROP TRIGGER IF EXISTS messages_search_update;
DROP TABLE IF EXISTS messages_search;
DROP TABLE IF EXISTS messages_search_pending;
)";

constexpr std::size_t kTrigram = 3;

}  // namespace

bool has_search_index(sqlite::Connection& db) {
  auto st = db.prepare(
      "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 AND EXISTS (SELECT 1 FROM sqlite_master "
      "WHERE type = 'trigger' AND name = 'messages_search_delete' AND instr(sql, 'quorvel_fold(old.preview)') > 0)");
  if (!st || !st->bind(1, kSearchIndexTable)) return false;
  auto row = st->step();
  return row && *row;
}

void ensure_search_index(sqlite::Connection& db) {
  if (has_search_index(db)) return;
  // Made only when the write lock is free at once: while another connection writes (or fills the
  // index itself), this open goes on without it and a later one makes it.
  auto transaction = sqlite::Transaction::begin_immediate_now(db);
  // Looked at again under the write lock: another connection may have made it meanwhile.
  if (!transaction || has_search_index(db)) return;
  if (!define_search_fold(db) || !db.exec(std::string(kDropSearchIndex)) || !db.exec(std::string(kCreateSearchIndex)) ||
      !index_pending_messages(db)) {
    return;  // rolled back
  }
  ignore_outcome(transaction->commit());
}

Result<void> index_pending_messages(sqlite::Connection& db) {
  if (!has_search_index(db)) return {};
  return db.exec(std::string(kIndexPending));
}

std::optional<std::string> search_index_match(std::string_view pattern) {
  if (pattern.find('\0') != std::string_view::npos) return std::nullopt;
  std::string match;
  std::size_t begin = 0;
  while (begin <= pattern.size()) {
    std::size_t end = pattern.find_first_of("%_", begin);
    if (end == std::string_view::npos) end = pattern.size();
    const std::string_view run = pattern.substr(begin, end - begin);
    std::size_t chars = 0;
    for (const char c : run) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (chars >= kTrigram) {
      if (!match.empty()) match += " AND ";
      match += '"';
      for (const char c : run) {
        if (c == '"') match += '"';
        match += c;
      }
      match += '"';
    }
    begin = end + 1;
  }
  if (match.empty()) return std::nullopt;
  return match;
}

}  // namespace quorvel::mail
