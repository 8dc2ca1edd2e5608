/*
 * Checks the mail store against real SQLite files: what an open creates or upgrades, how message
 * rows reach the search index, and how events and replies are written and read back. Most tests go
 * through open_mail_db on a temporary folder and then look at the tables with plain SQL. Those
 * about upgrades first build an older file from kMailSchema by hand, close it or lock it, and
 * compare what the next open makes of it. Index tests depend on order: a new or changed row waits
 * in messages_search_pending, and a search finds it only after index_pending_messages has run.
 */
#include "mail/store/mail_db.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "../support/temp_dir.hpp"
#include "mail/store/search_index.hpp"
#include "records/records_json.hpp"

namespace quorvel::mail {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so every test starts with its own folder.
// A test that opens twice in it sees the same mail.db again.
class MailDbTest : public ::testing::Test {
 protected:

  // Only EXPECT fits in this helper and in scalar: the ASSERT macros return without a value, which
  // a function with a result cannot do.
  sqlite::Connection open() {
    auto db = open_mail_db(dir_);
    EXPECT_TRUE(db.ok()) << (db.ok() ? "" : db.error());
    return std::move(*db);
  }

  // Runs one query and answers column 0 of its first row as text.
  static std::string scalar(sqlite::Connection& db, const std::string& sql) {
    auto stmt = db.prepare(sql);
    EXPECT_TRUE(stmt.ok());
    // A query without rows fails here too, since step answers false at the end of the rows.
    auto row = stmt->step();
    EXPECT_TRUE(row.ok() && *row) << sql;
    // SQL NULL comes back as the text "NULL", so that it reads differently from an empty string.
    return stmt->column_text(0).value_or("NULL");
  }

  // Writes the data column as given, without mail_event_to_json, so a test can plant text that is
  // not valid JSON. A failed ASSERT leaves this helper only; the calling test goes on.
  static void put_row(sqlite::Connection& db, const std::string& key, const std::string& data) {
    auto stmt = db.prepare("INSERT INTO events (key, uid, account_id, data) VALUES (?1, 'u', 'a', ?2)");
    ASSERT_TRUE(stmt.ok());
    ASSERT_TRUE(stmt->bind(1, key).ok());
    ASSERT_TRUE(stmt->bind(2, data).ok());
    ASSERT_TRUE(stmt->run().ok());
  }

  quorvel::testing::TempDir temp_{"quorvel-mail-db"};
  // Members are initialised in the order they are declared, so temp_ has to stay above dir_, which
  // takes its path.
  const fs::path dir_ = temp_.path();
};

// Fills fields of several kinds (texts, an optional recurrence, a list, a number) so that
// comparing a stored event with the original covers them. The excluded date, 2026-03-09, is one
// week after the start, so it falls on the weekly series.
MailEvent event(std::string uid, std::string account, std::string recurrence_id = "") {
  MailEvent e;
  e.uid = std::move(uid);
  e.accountId = std::move(account);
  e.subject = "Revisión semanal";
  e.location = "Sala 2";
  e.link = "https://meet.example/abc";
  e.start = "2026-03-02T10:00";
  e.recurrence = RecurrenceDto{"weekly", 1, {1}, "", "", 0};
  e.exdates = {"2026-03-09"};
  e.sequence = 3;
  e.recurrenceId = std::move(recurrence_id);
  return e;
}

TEST_F(MailDbTest, OpenCreatesTheSchemaInWalModeWithTheBusyTimeout) {
  // Pins the exact length of the schema text, so even an added space fails here. The tests that
  // build older stores run this same text.
  ASSERT_EQ(kMailSchema.size(), 1178u);
  EXPECT_EQ(kMailSchema.front(), '\n');
  EXPECT_EQ(kMailSchema.back(), '\n');
  EXPECT_EQ(kMailSchema.find("\n\n"), std::string_view::npos);

  auto db = open();
  EXPECT_TRUE(fs::exists(dir_ / "mail.db"));
  EXPECT_EQ(scalar(db, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(scalar(db, "PRAGMA busy_timeout"), "15000");
  // The type is not filtered, so indexes are listed beside tables. The index's own tables and
  // triggers share the messages_search prefix and are left out, as are SQLite's internal objects.
  EXPECT_EQ(scalar(db, "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master "
                       "WHERE name NOT LIKE 'sqlite_%' AND name NOT LIKE 'messages_search%' ORDER BY name)"),
            "events,folders,messages,messages_account,messages_date,messages_fingerprint,messages_msgid,responses");
  // archive_clean shares a line with last_uid because ALTER TABLE ADD COLUMN splices the new text
  // in after the last column of the stored statement. SQLite accepts a NOT NULL column added this
  // way only with a non-null default, here 0.
  EXPECT_EQ(scalar(db, "SELECT sql FROM sqlite_master WHERE name = 'folders'"),
            "CREATE TABLE folders (\n  account_id TEXT NOT NULL,\n  folder TEXT NOT NULL,\n"
            "  uid_validity INTEGER NOT NULL,\n  last_uid INTEGER NOT NULL, archive_clean INTEGER NOT NULL DEFAULT 0,\n"
            "  PRIMARY KEY (account_id, folder)\n)");
}

// Row ids the search index finds for a MATCH text.
std::string found(sqlite::Connection& db, const std::string& match) {
  // The index is joined to messages by rowid, so the answer is made of message ids, sorted and
  // separated by spaces, such as "a1 b1".
  auto st = db.prepare("SELECT m.id FROM messages_search s JOIN messages m ON m.rowid = s.rowid "
                       "WHERE messages_search MATCH ?1 ORDER BY m.id");
  EXPECT_TRUE(st && st->bind(1, match));
  std::string out;
  // The condition only skips the loop when the prepare failed; the break is what ends it.
  while (st) {
    auto row = st->step();
    if (!row || !*row) break;
    out += (out.empty() ? "" : " ") + st->column_text(0).value_or("");
  }
  return out;
}

TEST_F(MailDbTest, AFileWithoutTheSearchIndexGetsItFilledOnceAndKeptByItsTriggers) {
  {
    // A store as it was before the index: the schema alone, with rows.
    auto old = sqlite::Connection::open(dir_ / "mail.db", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(old && old->exec(std::string(kMailSchema)));
    ASSERT_TRUE(old->exec("INSERT INTO messages (id, account_id, folder, uid, subject, from_name, preview) VALUES "
                          "('a1', 'a', 'INBOX', 1, 'Reunión de equipo', 'Ana', 'el presupuesto'), "
                          "('b1', 'b', 'INBOX', 1, 'Viaje', 'Eva', 'billetes de tren')"));
  }
  {
    auto db = open();
    EXPECT_EQ(found(db, "\"reunion\""), "a1");
    EXPECT_EQ(found(db, "\"PRESUPUESTO\""), "a1");
    // Trigram search needs at least three characters, and the space counts as one: "de " is found
    // in the subject of a1 and in the preview of b1.
    EXPECT_EQ(found(db, "\"de \""), "a1 b1");
  }
  auto db = open();
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM messages_search_docsize"), "2");  // filled once, not again
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM messages_search_pending"), "0");

  // A new row waits among the pending ones until it is indexed.
  ASSERT_TRUE(db.exec("INSERT INTO messages (id, account_id, folder, uid, subject) VALUES ('a2', 'a', 'INBOX', 2, 'Otra reunión')"));
  // Only a1 is found, although the subject of a2 also holds the word: the insert has queued a2
  // without indexing it.
  EXPECT_EQ(found(db, "\"reunion\""), "a1");
  EXPECT_EQ(scalar(db, "SELECT group_concat(m.id) FROM messages_search_pending p JOIN messages m ON m.rowid = p.id"), "a2");
  ASSERT_TRUE(index_pending_messages(db));
  EXPECT_EQ(found(db, "\"reunion\""), "a1 a2");
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM messages_search_pending"), "0");

  // A changed row leaves the index at once and waits to come back with its new text.
  ASSERT_TRUE(db.exec("UPDATE messages SET subject = 'Cambiado' WHERE id = 'a2'"));
  EXPECT_EQ(found(db, "\"reunion\""), "a1");
  ASSERT_TRUE(index_pending_messages(db));
  EXPECT_EQ(found(db, "\"cambiado\""), "a2");

  // Rows taken out leave the index, indexed or still pending.
  ASSERT_TRUE(db.exec("INSERT INTO messages (id, account_id, folder, uid, subject) VALUES ('a3', 'a', 'INBOX', 3, 'Pendiente')"));
  // Takes out both kinds at once: a1 and a2 are indexed, a3 is still pending. An index entry is
  // removed by giving its old texts again, which must not happen for a3, whose texts never went
  // in.
  ASSERT_TRUE(db.exec("DELETE FROM messages WHERE account_id = 'a'"));
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM messages_search_pending"), "0");
  EXPECT_EQ(found(db, "\"reunion\""), "");
  EXPECT_EQ(found(db, "\"billetes\""), "b1");
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM messages_search_docsize"), "1");
  // FTS5 takes commands as inserts into the column named after the table. This one fails if the
  // index is inconsistent, as removing a row with texts other than the indexed ones can leave it.
  auto check = db.prepare("INSERT INTO messages_search (messages_search, rank) VALUES ('integrity-check', 1)");
  ASSERT_TRUE(check);
  EXPECT_TRUE(check->run()) << db.last_error();
}

TEST_F(MailDbTest, AnOpenWhileAnotherConnectionWritesGoesOnWithoutTheIndexAndALaterOneMakesIt) {
  auto old = sqlite::Connection::open(dir_ / "mail.db", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  // WAL mode is set before the lock is taken: switching a file to it needs exclusive access, which
  // the open below could not get while the other connection writes.
  ASSERT_TRUE(old && old->exec(std::string(kMailSchema)) && old->exec("PRAGMA journal_mode = WAL"));
  ASSERT_TRUE(old->exec("INSERT INTO messages (id, account_id, folder, uid, subject) VALUES ('a1', 'a', 'INBOX', 1, 'Hola')"));
  {
    // BEGIN IMMEDIATE takes the write lock at once, so nothing has to be written to keep other
    // writers out.
    auto writing = sqlite::Transaction::begin_immediate(*old);
    ASSERT_TRUE(writing);
    const auto start = std::chrono::steady_clock::now();
    auto db = open();
    // Not after the 15-second busy time-out: the open does not wait for the lock.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(has_search_index(db));
    // Not waiting for the lock must not cost the connection its usual time-out, which later
    // statements rely on.
    EXPECT_EQ(scalar(db, "PRAGMA busy_timeout"), "15000");
  }
  // The transaction ended with the block above, so this open can take the write lock and build the
  // index.
  auto db = open();
  EXPECT_TRUE(has_search_index(db));
  EXPECT_EQ(found(db, "\"hola\""), "a1");
}

TEST_F(MailDbTest, AnIndexOfUnfoldedTextsIsMadeAgainFoldedKeepingEveryRow) {
  {
    // A store whose index holds the texts as they were, with its triggers and a row still pending.
    auto old = sqlite::Connection::open(dir_ / "mail.db", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(old && old->exec(std::string(kMailSchema)));
    // a1 and b1 pass through the pending table into the index with their accents and capitals, and
    // the pending table is emptied. c1 comes afterwards and stays pending, so the upgrade meets
    // both states.
    ASSERT_TRUE(old->exec(
        "CREATE VIRTUAL TABLE messages_search USING fts5(subject, from_name, from_email, preview, content='', "
        "tokenize='trigram');\n"
        "CREATE TABLE messages_search_pending (id INTEGER PRIMARY KEY);\n"
        "CREATE TRIGGER messages_search_insert AFTER INSERT ON messages BEGIN\n"
        "  INSERT OR IGNORE INTO messages_search_pending (id) VALUES (new.rowid);\n"
        "END;\n"
        "CREATE TRIGGER messages_search_delete AFTER DELETE ON messages BEGIN\n"
        "  INSERT INTO messages_search (messages_search, rowid, subject, from_name, from_email, preview)\n"
        "  SELECT 'delete', old.rowid, old.subject, old.from_name, old.from_email, old.preview\n"
        "  WHERE NOT EXISTS (SELECT 1 FROM messages_search_pending WHERE id = old.rowid);\n"
        "  DELETE FROM messages_search_pending WHERE id = old.rowid;\n"
        "END;\n"
        "INSERT INTO messages (id, account_id, folder, uid, subject, from_name) VALUES "
        "('a1', 'a', 'INBOX', 1, 'REUNIÓN DE EQUIPO', 'Ana'), ('b1', 'b', 'INBOX', 1, 'Viaje', 'José');\n"
        "INSERT INTO messages_search (rowid, subject, from_name, from_email, preview) "
        "SELECT m.rowid, m.subject, m.from_name, m.from_email, m.preview FROM messages_search_pending p "
        "JOIN messages m ON m.rowid = p.id;\n"
        "DELETE FROM messages_search_pending;\n"
        "INSERT INTO messages (id, account_id, folder, uid, subject) VALUES ('c1', 'a', 'INBOX', 2, 'Canción');"));
    // A table named messages_search is not enough: an index of unfolded texts counts as no index,
    // which is what makes the next open build it again.
    EXPECT_FALSE(has_search_index(*old));
  }
  auto db = open();
  EXPECT_TRUE(has_search_index(db));
  EXPECT_EQ(scalar(db, "SELECT group_concat(id) FROM (SELECT id FROM messages ORDER BY id)"), "a1,b1,c1");
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM messages_search_docsize"), "3");
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM messages_search_pending"), "0");
  EXPECT_EQ(found(db, "\"reunion\""), "a1");
  EXPECT_EQ(found(db, "\"jose\""), "b1");
  // Trigrams also match inside a word: "cion" needs "cio" and "ion", both present in the folded
  // "cancion".
  EXPECT_EQ(found(db, "\"cion\""), "c1");
  // Its triggers take a row out with its folded texts: the index stays whole.
  ASSERT_TRUE(db.exec("UPDATE messages SET subject = 'Otra' WHERE id = 'a1'"));
  ASSERT_TRUE(db.exec("DELETE FROM messages WHERE id = 'b1'"));
  ASSERT_TRUE(index_pending_messages(db));
  EXPECT_EQ(found(db, "\"reunion\""), "");
  EXPECT_EQ(found(db, "\"otra\""), "a1");
  auto check = db.prepare("INSERT INTO messages_search (messages_search, rank) VALUES ('integrity-check', 1)");
  ASSERT_TRUE(check);
  EXPECT_TRUE(check->run()) << db.last_error();
}

// The pattern is cut at % and _, and pieces under three characters are dropped: "%50%del%" keeps
// only "del". The result is thus a necessary condition, not the whole LIKE test. Length counts
// characters, not bytes: "ña" takes three bytes but yields no match text. Each piece is quoted,
// with inner quotes doubled, so that AND is searched as a word and not read as an operator.
TEST(SearchIndexMatch, RequiresEveryRunOfThreeCharactersBetweenTheWildcards) {
  struct Case {
    std::string pattern;
    std::optional<std::string> match;
  } cases[] = {
      {"%reunión%", "\"reunión\""},
      {"%50%del%", "\"del\""},
      {"%a_b%", std::nullopt},
      {"%ñañ%", "\"ñañ\""},
      {"%ña%", std::nullopt},
      {"%de equipo_anual%", "\"de equipo\" AND \"anual\""},
      {"%dijo \"hola\"%", "\"dijo \"\"hola\"\"\""},
      {"%AND%", "\"AND\""},
      {"%%", std::nullopt},
      {std::string("%ab\0cd%", 7), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(search_index_match(c.pattern), c.match) << c.pattern;
}

TEST_F(MailDbTest, ReopeningAnExistingFileKeepsItsRows) {
  {
    // The block closes this connection before the file is opened again, so the rows are read from
    // what was left on disk.
    auto db = open();
    ASSERT_TRUE(db.exec("INSERT INTO messages (id, account_id, folder, uid) VALUES ('m|INBOX|1|7', 'm', 'INBOX', 7)").ok());
    ASSERT_TRUE(db.exec("INSERT INTO responses VALUES ('u1', 'm', 'DECLINED', '2026-03-01T10:00')").ok());
  }
  auto db = open();
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM messages"), "1");
  EXPECT_EQ(declined_set(db)->size(), 1u);
}

TEST_F(MailDbTest, OpenFailuresCarryTheirTexts) {
  EXPECT_EQ(open_mail_db(std::nullopt).error(), "Sin carpeta de datos");

  // SQLite creates a missing file but not missing folders, and the open does not make them either.
  EXPECT_EQ(open_mail_db(dir_ / "missing" / "deeper").error(),
            "No se pudo abrir el archivo de correo (unable to open database file)");

  // The temporary stream is closed at the end of this statement, so the bytes are on file before
  // the open. SQLite reads the header only at the first statement that needs it, so this error
  // comes without the "No se pudo abrir" prefix.
  std::ofstream(dir_ / "mail.db") << std::string(4096, 'x');
  EXPECT_EQ(open_mail_db(dir_).error(), "file is not a database");

  if (geteuid() != 0) {  // root writes anywhere
    const fs::path locked = dir_ / "locked";
    fs::create_directory(locked);
    // Without write permission the folder can be entered and listed, but no file can be created in
    // it.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    auto failed = open_mail_db(locked);
    ASSERT_FALSE(failed.ok());
    // Compares the start only; the reason SQLite gives follows the parenthesis.
    EXPECT_EQ(failed.error().rfind("No se pudo abrir el archivo de correo (", 0), 0u) << failed.error();
    EXPECT_FALSE(fs::exists(locked / "mail.db"));
  }
}

TEST_F(MailDbTest, SeriesAndOverrideAreTwoRowsAndUpsertReplacesAllButTheKey) {
  auto db = open();
  ASSERT_EQ(*upsert_event(db, event("uid-1", "acc-a")), 1);
  // The key is the uid, a bar and the recurrence id, so "uid-1|" is the series and
  // "uid-1|2026-03-16" its changed occurrence; neither replaces the other.
  ASSERT_EQ(*upsert_event(db, event("uid-1", "acc-a", "2026-03-16")), 1);
  EXPECT_EQ(scalar(db, "SELECT group_concat(key, ' ') FROM (SELECT key FROM events ORDER BY key)"),
            "uid-1| uid-1|2026-03-16");

  // The account is not part of the key, so the same uid from acc-b takes over the series row
  // instead of adding a third one.
  auto moved = event("uid-1", "acc-b");
  moved.subject = "Nueva hora";
  ASSERT_EQ(*upsert_event(db, moved), 1);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM events"), "2");
  EXPECT_EQ(scalar(db, "SELECT account_id || ' ' || uid FROM events WHERE key = 'uid-1|'"), "acc-b uid-1");
  EXPECT_EQ(scalar(db, "SELECT data FROM events WHERE key = 'uid-1|'"), mail_event_to_json(moved));
}

TEST_F(MailDbTest, ValuesAreBoundNotSpliced) {
  auto db = open();
  // The quote in this uid would end a text literal if it were pasted into the statement. It also
  // becomes part of the key, so the lookup below covers reading as well.
  const auto hostile = event("x'); DROP TABLE events; --", "acc");
  ASSERT_TRUE(upsert_event(db, hostile).ok());
  EXPECT_EQ(scalar(db, "SELECT uid FROM events"), hostile.uid);
  EXPECT_TRUE(load_event(db, event_storage_key(hostile)).has_value());
}

TEST_F(MailDbTest, ReadersGiveBackWhatWasStoredAndSkipDamagedRows) {
  auto db = open();
  const auto series = event("uid-1", "acc-a");
  auto single = event("uid-2", "acc-b");
  single.recurrence.reset();
  single.cancelled = true;
  ASSERT_TRUE(upsert_event(db, series).ok());
  // The cut-off JSON goes in between two good events, so load_events has to carry on past it and
  // not stop there.
  put_row(db, "broken|", "{\"uid\":");
  ASSERT_TRUE(upsert_event(db, single).ok());

  EXPECT_EQ(load_event(db, "uid-1|"), series);
  EXPECT_EQ(load_event(db, "uid-2|"), single);
  // A row that cannot be parsed gives the same answer as a key that does not exist.
  EXPECT_EQ(load_event(db, "broken|"), std::nullopt);
  EXPECT_EQ(load_event(db, "nobody|"), std::nullopt);
  EXPECT_EQ(*load_events(db), (std::vector<MailEvent>{series, single}));
}

TEST_F(MailDbTest, DeclinedSetReadsOnlyDeclinedReplies) {
  auto db = open();
  ASSERT_TRUE(db.exec("INSERT INTO responses VALUES ('u1', 'acc-a', 'DECLINED', '2026-03-01T10:00'),"
                      "('u1', 'acc-b', 'ACCEPTED', '2026-03-01T10:00'),"
                      "('u2', 'acc-a', 'declined', '2026-03-01T10:00'),"
                      "('u3', 'acc-c', 'DECLINED', '2026-03-02T09:00')")
                  .ok());
  // Replies count per uid and account: acc-b accepting u1 does not undo the refusal of acc-a. The
  // status is compared with its case, so the lower-case "declined" of u2 is left out.
  EXPECT_EQ(*declined_set(db), (DeclinedSet{{"u1", "acc-a"}, {"u3", "acc-c"}}));
}

}  // namespace
}  // namespace quorvel::mail
