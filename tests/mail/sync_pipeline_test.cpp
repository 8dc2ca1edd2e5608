// A folder's pass against Dovecot when its store fails while the fetch is ahead of it: the batches
// already in progress on the connection are read to their end, nothing of the failed batch is
// committed, no temporary copy is left, the same session synchronises the next folder, and a later
// pass stores everything once; a batch whose new position cannot be written is not committed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "../dovecot/peers.hpp"
#include "mail/data_folder.hpp"
#include "mail/imap/session.hpp"
#include "mail/store/mail_db.hpp"
#include "mail/sync/folder_sync.hpp"

namespace quorvel::mail {
namespace {

namespace fs = std::filesystem;

std::string message(int i) {
  return "From: a@example.com\r\nSubject: Mensaje " + std::to_string(i) + "\r\nMessage-ID: <p" + std::to_string(i) +
         "@x>\r\n\r\ncuerpo " + std::to_string(i) + "\r\n";
}

std::int64_t count(sqlite::Connection& db, const std::string& sql) {
  auto st = db.prepare(sql);
  EXPECT_TRUE(st && st->step());
  return st ? st->column_int64(0) : -1;
}

// A pass of the account "acc" into `db` and the archive under `data`.
SyncContext alice_context(sqlite::Connection& db, const fs::path& data) {
  SyncContext context;
  context.account.id = "acc";
  context.account.email = "alice@example.com";
  context.db = &db;
  context.data = data;
  context.local_now = [] { return std::string("2026-03-05T08:00"); };
  return context;
}

MailAccount alice_at(const testing::DovecotServer& server) {
  MailAccount alice;
  alice.host = "localhost";
  alice.port = server.port();
  alice.username = "alice";
  return alice;
}

// The copies in the folder's archive that no stored message names.
std::vector<std::string> unstored_copies(sqlite::Connection& db, const fs::path& archive) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(archive, ec)) {
    auto st = db.prepare("SELECT COUNT(*) FROM messages WHERE raw_path = ?1", entry.path().string());
    if (!st || !st->step() || st->column_int64(0) == 0) out.push_back(entry.path().filename().string());
  }
  return out;
}

TEST(SyncPipeline, AStoreThatFailsWhileTheFetchIsAheadLeavesTheSessionUsable) {
  testing::DovecotServer server;
  ::setenv("SSL_CERT_FILE", server.ca_file().c_str(), 1);
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(server.save("alice", "Archivo", message(i)));  // batches of 25 and 5
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(server.save("alice", "INBOX", message(100 + i)));

  testing::TempDir data;
  auto db = open_mail_db(data.path());
  ASSERT_TRUE(db);
  // The first batch of Archivo cannot be stored; by then the second one is on its way.
  ASSERT_TRUE(db->exec("CREATE TRIGGER fail_first BEFORE INSERT ON messages WHEN new.folder = 'Archivo' AND new.uid <= 25 "
                       "BEGIN SELECT RAISE(ABORT, 'no se guarda'); END"));
  SyncContext context = alice_context(*db, data.path());
  std::vector<std::uint64_t> progress;
  context.progress = [&](const MailProgress& p) { progress.push_back(p.done); };
  auto session = imap_connect(alice_at(server), "alice-secret");
  ASSERT_TRUE(session) << session.error();

  auto failed = sync_folder(context, *session, "Archivo");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().step, SyncStep::Store);
  EXPECT_EQ(failure_text(failed.error()), "no se guarda");
  // The failed batch's transaction is rolled back: none is left open on the connection.
  EXPECT_FALSE(db->in_transaction());
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM messages"), 0);
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM folders WHERE folder = 'Archivo'"), 0);
  EXPECT_TRUE(progress.empty());
  for (const auto& entry : fs::recursive_directory_iterator(data.path() / "mail-archive")) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }

  // The same session goes on with the next folder.
  ASSERT_TRUE(sync_folder(context, *session, "INBOX"));
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM messages WHERE folder = 'INBOX'"), 3);
  EXPECT_EQ(progress, std::vector<std::uint64_t>{3});

  // Once the store takes them, a later pass stores every message of Archivo once.
  ASSERT_TRUE(db->exec("DROP TRIGGER fail_first"));
  ASSERT_TRUE(sync_folder(context, *session, "Archivo"));
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM messages WHERE folder = 'Archivo'"), 30);
  EXPECT_EQ(count(*db, "SELECT COUNT(DISTINCT uid) FROM messages WHERE folder = 'Archivo'"), 30);
  EXPECT_EQ(count(*db, "SELECT last_uid FROM folders WHERE folder = 'Archivo'"), 30);
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM messages_search_pending"), 0);
  // What the failed pass left in the archive is gone.
  EXPECT_EQ(unstored_copies(*db, folder_archive_folder(data.path(), "acc", "Archivo")), std::vector<std::string>{});

  // A batch whose new position cannot be written is not committed either; once it can be, the
  // batch is stored once.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(server.save("alice", "INBOX", message(200 + i)));
  ASSERT_TRUE(db->exec("CREATE TRIGGER keep_position BEFORE UPDATE ON folders WHEN new.folder = 'INBOX' "
                       "BEGIN SELECT RAISE(ABORT, 'no se guarda la posición'); END"));
  auto unplaced = sync_folder(context, *session, "INBOX");
  ASSERT_FALSE(unplaced);
  EXPECT_EQ(unplaced.error().step, SyncStep::Store);
  EXPECT_EQ(failure_text(unplaced.error()), "no se guarda la posición");
  EXPECT_FALSE(db->in_transaction());
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM messages WHERE folder = 'INBOX'"), 3);
  EXPECT_EQ(count(*db, "SELECT last_uid FROM folders WHERE folder = 'INBOX'"), 3);
  ASSERT_TRUE(db->exec("DROP TRIGGER keep_position"));
  ASSERT_TRUE(sync_folder(context, *session, "INBOX"));
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM messages WHERE folder = 'INBOX'"), 5);
  EXPECT_EQ(count(*db, "SELECT last_uid FROM folders WHERE folder = 'INBOX'"), 5);
  EXPECT_TRUE((*session)->logout());
}

TEST(SyncPipeline, OnlyAPassAfterOneBrokenOffOrFromAnOlderStoreLooksThroughTheArchive) {
  testing::DovecotServer server;
  ::setenv("SSL_CERT_FILE", server.ca_file().c_str(), 1);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(server.save("alice", "INBOX", message(i)));
  testing::TempDir data;
  auto db = open_mail_db(data.path());
  ASSERT_TRUE(db);
  SyncContext context = alice_context(*db, data.path());
  auto session = imap_connect(alice_at(server), "alice-secret");
  ASSERT_TRUE(session) << session.error();
  const fs::path archive = folder_archive_folder(data.path(), "acc", "INBOX");

  ASSERT_TRUE(sync_folder(context, *session, "INBOX"));
  EXPECT_EQ(count(*db, "SELECT archive_clean FROM folders WHERE folder = 'INBOX'"), 1);
  // A file in the archive of a folder whose pass ended is not looked for: no pass leaves one there.
  std::ofstream(archive / "1-99.eml") << "ajena";
  ASSERT_TRUE(sync_folder(context, *session, "INBOX"));
  EXPECT_EQ(unstored_copies(*db, archive), std::vector<std::string>{"1-99.eml"});

  // A pass broken off leaves the folder unmarked (as a store from before the mark leaves it); the
  // next pass sweeps the archive, keeps every stored copy and marks it again.
  ASSERT_TRUE(db->exec("UPDATE folders SET archive_clean = 0"));
  std::ofstream(archive / "1-98.eml.tmp") << "a medias";
  ASSERT_TRUE(sync_folder(context, *session, "INBOX"));
  EXPECT_EQ(unstored_copies(*db, archive), std::vector<std::string>{});
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM messages WHERE raw_path <> ''"), 3);
  EXPECT_EQ(count(*db, "SELECT archive_clean FROM folders WHERE folder = 'INBOX'"), 1);

  // A pass that fetches unmarks the folder before its first copy and marks it once it has ended.
  ASSERT_TRUE(server.save("alice", "INBOX", message(3)));
  ASSERT_TRUE(db->exec("CREATE TRIGGER fail_new BEFORE INSERT ON messages BEGIN SELECT RAISE(ABORT, 'no se guarda'); END"));
  ASSERT_FALSE(sync_folder(context, *session, "INBOX"));
  EXPECT_EQ(count(*db, "SELECT archive_clean FROM folders WHERE folder = 'INBOX'"), 0);
  ASSERT_TRUE(db->exec("DROP TRIGGER fail_new"));
  ASSERT_TRUE(sync_folder(context, *session, "INBOX"));
  EXPECT_EQ(count(*db, "SELECT archive_clean FROM folders WHERE folder = 'INBOX'"), 1);
  EXPECT_EQ(unstored_copies(*db, archive), std::vector<std::string>{});
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM messages"), 4);
  EXPECT_TRUE((*session)->logout());
}

}  // namespace
}  // namespace quorvel::mail
