// The folders' sync positions on a real mail.db: none stored, stored and replaced, and a read or a
// write that fails is an error, never a position.
#include "mail/store/sync_position.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "../support/temp_dir.hpp"
#include "mail/store/mail_db.hpp"

namespace quorvel::mail {
namespace {

// The account and the folder together pick a row. The first and last saves name the same pair, so
// {7, 55} replaces {7, 30}, while the other two differ from it in only the folder or only the
// account and must stay as saved.
TEST(SyncPosition, NoneStoredSavedReplacedAndKeptApartByAccountAndFolder) {
  testing::TempDir dir;
  auto db = open_mail_db(dir.path());
  ASSERT_TRUE(db);
  auto none = load_sync_position(*db, "acc", "INBOX");
  ASSERT_TRUE(none) << none.error();
  // The load result has two levels: the outer one says whether the read worked, the inner one
  // whether a position was stored. A folder never saved is a successful read holding nothing.
  EXPECT_FALSE(*none);

  ASSERT_TRUE(save_sync_position(*db, "acc", "INBOX", {7, 30}));
  // 4294967295 is the largest unsigned 32-bit value, so a position narrowed to a signed 32-bit
  // number on its way in or out would not compare equal.
  ASSERT_TRUE(save_sync_position(*db, "acc", "Archivo", {8, 4294967295u}));
  ASSERT_TRUE(save_sync_position(*db, "otra", "INBOX", {9, 1}));
  ASSERT_TRUE(save_sync_position(*db, "acc", "INBOX", {7, 55}));
  const struct {
    const char* account;
    const char* folder;
    SyncPosition position;
  } kStored[] = {{"acc", "INBOX", {7, 55}}, {"acc", "Archivo", {8, 4294967295u}}, {"otra", "INBOX", {9, 1}}};
  for (const auto& row : kStored) {
    auto loaded = load_sync_position(*db, row.account, row.folder);
    ASSERT_TRUE(loaded && *loaded) << row.account << " " << row.folder;
    EXPECT_EQ(**loaded, row.position) << row.account << " " << row.folder;
  }
}

TEST(SyncPosition, AReadOrWriteThatFailsIsAnErrorAndNotAPositionOfZero) {
  testing::TempDir dir;
  auto db = open_mail_db(dir.path());
  ASSERT_TRUE(db);
  ASSERT_TRUE(save_sync_position(*db, "acc", "INBOX", {7, 30}));
  // The trigger fires only on UPDATE, so the row has to exist beforehand: the save above inserts
  // it, and the next save for the same pair runs into the trigger. The text given to RAISE is what
  // the caller gets as the error.
  ASSERT_TRUE(db->exec("CREATE TRIGGER refuse BEFORE UPDATE ON folders BEGIN SELECT RAISE(ABORT, 'no se escribe'); END"));
  auto refused = save_sync_position(*db, "acc", "INBOX", {7, 31});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "no se escribe");

  // Without the table the query itself fails, which has to be told apart from the empty success
  // that a missing row gives.
  ASSERT_TRUE(db->exec("DROP TABLE folders"));
  auto unreadable = load_sync_position(*db, "acc", "INBOX");
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error(), "no such table: folders");
}

TEST(SyncPosition, AFolderStoredBeforeTheArchiveMarkIsNotKnownCleanUntilMarked) {
  testing::TempDir dir;
  {
    // A store as it was before the mark: the schema alone, with a folder's position.
    auto old = sqlite::Connection::open(dir.path() / "mail.db", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(old && old->exec(std::string(kMailSchema)));
    ASSERT_TRUE(old->exec("INSERT INTO folders (account_id, folder, uid_validity, last_uid) VALUES ('acc', 'INBOX', 7, 30)"));
  }
  // The block above has ended, so its connection is gone before the same file is opened again,
  // this time through open_mail_db, which has to make the old store usable with the mark.
  auto db = open_mail_db(dir.path());
  ASSERT_TRUE(db);
  // A failed read is reported here as a test failure and then counted as not clean, so the checks
  // for false below cannot pass silently on an error.
  const auto clean = [&](const char* folder) {
    auto marked = load_archive_clean(*db, "acc", folder);
    EXPECT_TRUE(marked) << folder;
    return marked && *marked;
  };
  EXPECT_FALSE(clean("INBOX"));
  EXPECT_FALSE(clean("Archivo")) << "no position stored";
  // Marking a folder that has no row succeeds but stores nothing. The first position saved for
  // Archivo further down therefore starts unmarked, even though this call came earlier.
  ASSERT_TRUE(save_archive_clean(*db, "acc", "Archivo", true));
  EXPECT_FALSE(clean("Archivo")) << "nothing is marked without a position";

  ASSERT_TRUE(save_archive_clean(*db, "acc", "INBOX", true));
  // Moving from 30 to 31 has to change the position alone; a save that rewrote the whole row would
  // drop the mark set just before.
  ASSERT_TRUE(save_sync_position(*db, "acc", "INBOX", {7, 31}));
  EXPECT_TRUE(clean("INBOX")) << "a new position keeps the mark";
  ASSERT_TRUE(save_sync_position(*db, "acc", "Archivo", {8, 1}));
  EXPECT_FALSE(clean("Archivo")) << "a folder's first position is not marked";
  ASSERT_TRUE(save_archive_clean(*db, "acc", "INBOX", false));
  EXPECT_FALSE(clean("INBOX"));
}

TEST(BindAll, TextsIntegersAndNoneTakeTheirPlacesInOrder) {
  testing::TempDir dir;
  auto db = open_mail_db(dir.path());
  ASSERT_TRUE(db);
  const std::optional<std::string> none;
  // The arguments after the SQL are bound to ?1 to ?5 in order. An empty optional becomes NULL,
  // which typeof shows, an optional with a value binds that value, and true reads back as 1.
  auto st = db->prepare("SELECT ?1, ?2, typeof(?3), ?4, ?5", std::string("texto"), std::int64_t{-5}, none,
                        std::optional<std::string>("dentro"), true);
  ASSERT_TRUE(st) << st.error();
  auto row = st->step();
  ASSERT_TRUE(row && *row);
  EXPECT_EQ(st->column_text(0), "texto");
  EXPECT_EQ(st->column_int64(1), -5);
  EXPECT_EQ(st->column_text(2), "null");
  EXPECT_EQ(st->column_text(3), "dentro");
  EXPECT_EQ(st->column_int64(4), 1);

  // The second value has no placeholder to go to, so SQLite refuses its index and prepare returns
  // that error instead of a statement.
  auto too_many = db->prepare("SELECT ?1", std::string("a"), std::string("b"));
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error(), "column index out of range");
}

}  // namespace
}  // namespace quorvel::mail
