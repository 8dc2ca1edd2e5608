#include "mail/store/mail_db.hpp"

#include <sqlite3.h>

#include "mail/store/search_fold.hpp"
#include "mail/store/search_index.hpp"
#include "records/records_json.hpp"

namespace quorvel::mail {

const std::string_view kMailSchema = R"(
CREATE TABLE IF NOT EXISTS messages (
  id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL,
  folder TEXT NOT NULL,
  uid INTEGER NOT NULL,
  message_id TEXT NOT NULL DEFAULT '',
  from_name TEXT NOT NULL DEFAULT '',
  from_email TEXT NOT NULL DEFAULT '',
  subject TEXT NOT NULL DEFAULT '',
  date TEXT NOT NULL DEFAULT '',
  preview TEXT NOT NULL DEFAULT '',
  body TEXT NOT NULL DEFAULT '',
  has_invite INTEGER NOT NULL DEFAULT 0,
  raw_path TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS messages_date ON messages(date DESC);
CREATE INDEX IF NOT EXISTS messages_account ON messages(account_id, date DESC);
CREATE INDEX IF NOT EXISTS messages_msgid ON messages(message_id);
CREATE TABLE IF NOT EXISTS events (
  key TEXT PRIMARY KEY,
  uid TEXT NOT NULL,
  account_id TEXT NOT NULL,
  data TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS folders (
  account_id TEXT NOT NULL,
  folder TEXT NOT NULL,
  uid_validity INTEGER NOT NULL,
  last_uid INTEGER NOT NULL,
  PRIMARY KEY (account_id, folder)
);
CREATE TABLE IF NOT EXISTS responses (
  uid TEXT NOT NULL,
  account_id TEXT NOT NULL,
  partstat TEXT NOT NULL,
  stamp TEXT NOT NULL,
  PRIMARY KEY (uid, account_id)
);
)";

namespace {

constexpr std::string_view kUpsertEvent =
    "INSERT INTO events (key, uid, account_id, data) VALUES (?1, ?2, ?3, ?4)\n"
    "         ON CONFLICT(key) DO UPDATE SET uid = excluded.uid, account_id = excluded.account_id, "
    "data = excluded.data";

// Whether `table` has `column`.
Result<bool> has_column(sqlite::Connection& db, std::string_view table, std::string_view column) {
  auto st = db.prepare("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2", std::string(table), std::string(column));
  if (!st) return st;
  return st->step();
}

// A table of an older mail.db gets `column` (by `add`, then whatever `then` adds beside it) in one
// transaction beside the schema batch. Only when the write lock is free at once, as for the search
// index: while another connection writes, this open goes on without it and a later one adds it.
Result<void> add_column(sqlite::Connection& db, std::string_view table, std::string_view column, std::string_view add,
                        std::string_view then = {}) {
  auto has = has_column(db, table, column);
  if (!has) return has;
  if (*has) return {};
  auto transaction = sqlite::Transaction::begin_immediate_now(db);
  if (!transaction) return {};
  // Looked at again under the write lock: another connection may have added it meanwhile.
  has = has_column(db, table, column);
  if (!has) return has;
  if (*has) return {};
  if (auto added = db.exec(std::string(add)); !added) return added;
  if (!then.empty()) {
    if (auto more = db.exec(std::string(then)); !more) return more;
  }
  return transaction->commit();
}

// The messages table gets the fingerprint column (empty in the rows stored before it) and its index.
Result<void> add_fingerprint_column(sqlite::Connection& db) {
  return add_column(db, "messages", "fingerprint", "ALTER TABLE messages ADD COLUMN fingerprint TEXT NOT NULL DEFAULT ''",
                    "CREATE INDEX messages_fingerprint ON messages(account_id, folder, fingerprint)");
}

// The folders table gets the mark of an archive known to hold only stored copies; the folders stored
// before it count as not known, so that their next pass sweeps once.
Result<void> add_archive_clean_column(sqlite::Connection& db) {
  return add_column(db, "folders", "archive_clean",
                    "ALTER TABLE folders ADD COLUMN archive_clean INTEGER NOT NULL DEFAULT 0");
}

}  // namespace

Result<sqlite::Connection> open_mail_db(const std::optional<std::filesystem::path>& data_folder) {
  if (!data_folder) return make_error("Sin carpeta de datos");
  auto db = sqlite::Connection::open(*data_folder / "mail.db",
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                                         SQLITE_OPEN_NOMUTEX);
  if (!db) return make_error("No se pudo abrir el archivo de correo (" + db.error() + ")");
  ignore_outcome(db->exec("PRAGMA journal_mode = WAL"));
  ignore_outcome(db->set_busy_timeout(kMailBusyTimeoutMs));
  // The search index's triggers fold the texts they take out: no write to messages works without it.
  if (!define_search_fold(*db)) return make_error("No se pudo abrir el archivo de correo (" + db->last_error() + ")");
  if (auto schema = db->exec(std::string(kMailSchema)); !schema) return schema;
  if (auto fingerprints = add_fingerprint_column(*db); !fingerprints) return fingerprints;
  if (auto marks = add_archive_clean_column(*db); !marks) return marks;
  ensure_search_index(*db);
  return std::move(*db);
}

std::string event_storage_key(const MailEvent& event) { return event.uid + "|" + event.recurrenceId; }

Result<std::int64_t> upsert_event(sqlite::Connection& db, const MailEvent& event) {
  auto stmt = db.prepare(kUpsertEvent);
  if (!stmt) return stmt;
  const std::string key = event_storage_key(event);
  const std::string data = mail_event_to_json(event);
  for (auto bound : {stmt->bind(1, key), stmt->bind(2, event.uid), stmt->bind(3, event.accountId), stmt->bind(4, data)})
    if (!bound) return bound;
  return stmt->run();
}

Result<std::int64_t> delete_account_event(sqlite::Connection& db, std::string_view key, std::string_view account_id) {
  auto stmt = db.prepare("DELETE FROM events WHERE key = ?1 AND account_id = ?2");
  if (!stmt) return stmt;
  for (auto bound : {stmt->bind(1, key), stmt->bind(2, account_id)})
    if (!bound) return bound;
  return stmt->run();
}

std::optional<MailEvent> load_event(sqlite::Connection& db, std::string_view key) {
  auto stmt = db.prepare("SELECT data FROM events WHERE key = ?1");
  if (!stmt || !stmt->bind(1, key)) return std::nullopt;
  auto row = stmt->step();
  if (!row || !*row) return std::nullopt;
  const auto data = stmt->column_text(0);
  if (!data) return std::nullopt;
  auto event = mail_event_from_json(*data);
  if (!event) return std::nullopt;
  return std::move(*event);
}

Result<std::vector<MailEvent>> load_events(sqlite::Connection& db) {
  std::vector<MailEvent> events;
  auto stmt = db.prepare("SELECT data FROM events");
  if (!stmt) return stmt;
  for (;;) {
    auto row = stmt->step();
    if (!row) return row;
    if (!*row) break;
    const auto data = stmt->column_text(0);
    if (!data) continue;
    if (auto event = mail_event_from_json(*data)) events.push_back(std::move(*event));
  }
  return events;
}

Result<DeclinedSet> declined_set(sqlite::Connection& db) {
  DeclinedSet declined;
  auto stmt = db.prepare("SELECT uid, account_id FROM responses WHERE partstat = 'DECLINED'");
  if (!stmt) return stmt;
  for (;;) {
    auto row = stmt->step();
    if (!row) return row;
    if (!*row) break;
    auto uid = stmt->column_text(0);
    auto account = stmt->column_text(1);
    if (uid && account) declined.emplace(std::move(*uid), std::move(*account));
  }
  return declined;
}

}  // namespace quorvel::mail
