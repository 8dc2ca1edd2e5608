// The accounts file, the legacy event store's migration and the passwords over the credential store.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../support/temp_dir.hpp"
#include "mail/accounts_file.hpp"
#include "mail/file_io.hpp"
#include "mail/legacy_store.hpp"
#include "mail/passwords.hpp"
#include "mail/store/mail_db.hpp"
#include "platform/fake/fake_platform.hpp"
#include "records/records_json.hpp"

namespace quorvel::mail {
namespace {

namespace fs = std::filesystem;

MailAccount account(std::string id) {
  MailAccount a;
  a.id = std::move(id);
  a.email = a.id + "@example.com";
  a.host = "imap.example.com";
  a.port = 993;
  a.username = a.id;
  return a;
}

// Replaces whatever the file held. The temporary stream closes at the end of the statement, so the
// text is on file before the next read; a failed write goes unreported here.
void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
// A failed read becomes "<missing>", so it shows up as a mismatch in the comparison instead of
// dereferencing an empty result.
std::string read(const fs::path& path) { return read_whole_file(path).value_or("<missing>"); }

TEST(AccountsFile, ReadsWhatItWritesCompactAndInOrder) {
  testing::TempDir dir;
  EXPECT_TRUE(read_accounts_file(dir.path()).empty());  // no file
  ASSERT_TRUE(save_accounts(dir.path(), {}));
  EXPECT_EQ(read(dir.path() / "mail-accounts.json"), "[]");

  // The ids are deliberately out of alphabetical order, so a save or read that sorted them would
  // fail the comparison.
  const std::vector<MailAccount> two = {account("b"), account("a")};
  ASSERT_TRUE(save_accounts(dir.path(), two));
  EXPECT_EQ(read_accounts_file(dir.path()), two);
  EXPECT_EQ(read(dir.path() / "mail-accounts.json"), mail_account_list_to_json(two));
  EXPECT_FALSE(fs::exists(dir.path() / "mail-accounts.tmp"));
  // The mask leaves just the permission bits to compare, which must be exactly 0600: the owner
  // reads and writes, group and others get nothing.
  EXPECT_EQ(fs::status(dir.path() / "mail-accounts.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // Without a data folder nothing is read or written.
  EXPECT_TRUE(read_accounts_file(std::nullopt).empty());
  // A missing data folder counts as success, not as an error the caller has to handle.
  EXPECT_TRUE(save_accounts(std::nullopt, two));
}

TEST(AccountsFile, AnUnreadableFileIsKeptAsideBeforeTheNextSave) {
  testing::TempDir dir;
  const auto file = dir.path() / "mail-accounts.json";
  // Three kinds of damage: JSON cut short, text that is not JSON, and valid JSON whose entry has
  // no id. The folder is shared by the rounds, so from the second on the copy kept aside must
  // replace the previous one.
  for (const std::string damaged : {"[{\"id\":\"x\"", "not json", "[{\"email\":\"no id\"}]"}) {
    write(file, damaged);
    EXPECT_TRUE(read_accounts_file(dir.path()).empty()) << damaged;
    EXPECT_EQ(read(file), damaged);  // reading leaves it alone
    ASSERT_TRUE(save_accounts(dir.path(), {account("a")}));
    EXPECT_EQ(read(dir.path() / "mail-accounts.json.unreadable"), damaged);
    EXPECT_EQ(read_accounts_file(dir.path()), std::vector<MailAccount>{account("a")});
  }
  // A readable file is simply replaced.
  fs::remove(dir.path() / "mail-accounts.json.unreadable");
  // The file now holds account "a" from the last round, and the old copy was removed first so that
  // its absence afterwards proves something.
  ASSERT_TRUE(save_accounts(dir.path(), {account("b")}));
  EXPECT_FALSE(fs::exists(dir.path() / "mail-accounts.json.unreadable"));
}

TEST(AccountsFile, AnInterruptedSaveLeavesTheOldFileWhole) {
  testing::TempDir dir;
  ASSERT_TRUE(save_accounts(dir.path(), {account("a")}));
  // The temporary file cannot be written (a folder stands in its place).
  fs::create_directory(dir.path() / "mail-accounts.tmp");
  // The save fails while opening its temporary file, before the real file is touched, and passes
  // on the system's error text.
  auto failed = save_accounts(dir.path(), {account("a"), account("b")});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Is a directory");
  EXPECT_EQ(read_accounts_file(dir.path()), std::vector<MailAccount>{account("a")});
}

MailEvent event(std::string uid, std::string recurrence_id = "") {
  MailEvent e;
  e.uid = std::move(uid);
  e.accountId = "acc";
  e.subject = "Reunión";
  e.start = "2026-03-05T09:30";
  e.recurrenceId = std::move(recurrence_id);
  return e;
}

// Keys go in unescaped, so they must not contain quotes or backslashes. One entry "k" gives
// {"other":1,"events":{"k":...}}; "other" is a member the migration has to pass over.
std::string legacy_text(const std::vector<std::pair<std::string, MailEvent>>& entries) {
  std::string out = "{\"other\":1,\"events\":{";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) out += ',';
    out += "\"" + entries[i].first + "\":" + mail_event_to_json(entries[i].second);
  }
  return out + "}}";
}

TEST(LegacyStore, MigratesOnceAndRenames) {
  struct Case {
    std::string name;
    std::optional<std::string> legacy;  // none: no file
    std::vector<MailEvent> stored;
    bool renamed;
  } cases[] = {
      {"no file", std::nullopt, {}, false},
      {"two events under keys that are not used", legacy_text({{"k1", event("u1")}, {"k2", event("u1", "2026-03-12")}}),
       {event("u1"), event("u1", "2026-03-12")}, true},
      {"one event lacks its uid", R"({"events":{"k":{"accountId":"a","subject":"s","location":"","link":"","start":"x"}}})",
       {}, true},
      {"no events member", R"({"other":[]})", {}, true},
      {"not JSON", "{", {}, true},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    if (c.legacy) write(dir.path() / "mail-store.json", *c.legacy);
    // An earlier migrated file is already there: the rename has to replace it, and with no legacy
    // file it must stay as it was.
    write(dir.path() / "mail-store.migrated.json", "older");
    auto db = open_mail_db(dir.path());
    ASSERT_TRUE(db);
    migrate_legacy_store(*db, dir.path());
    auto events = load_events(*db).value();
    // Sorting by storage key frees the comparison from the order in which the events are loaded;
    // the expected lists must follow the same key order.
    std::sort(events.begin(), events.end(), [](auto& a, auto& b) { return event_storage_key(a) < event_storage_key(b); });
    EXPECT_EQ(events, c.stored) << c.name;
    EXPECT_EQ(fs::exists(dir.path() / "mail-store.json"), false) << c.name;
    // The legacy text is dereferenced only when a rename is expected, and each such case has one.
    EXPECT_EQ(read(dir.path() / "mail-store.migrated.json"), c.renamed ? *c.legacy : "older") << c.name;
  }
}

TEST(LegacyStore, AFailedCommitKeepsTheFileForTheNextStart) {
  testing::TempDir dir;
  write(dir.path() / "mail-store.json", legacy_text({{"k", event("u1")}}));
  auto db = open_mail_db(dir.path());
  auto other = open_mail_db(dir.path());
  ASSERT_TRUE(db && other);
  // Another connection holds the write lock, so the migration's statements fail and nothing commits.
  ASSERT_TRUE(db->set_busy_timeout(0));
  // BEGIN IMMEDIATE takes the write lock at once instead of at the first write, and with a zero
  // timeout the migrating connection fails without waiting.
  ASSERT_TRUE(other->exec("BEGIN IMMEDIATE"));
  migrate_legacy_store(*db, dir.path());
  ASSERT_TRUE(other->exec("ROLLBACK"));
  EXPECT_TRUE(fs::exists(dir.path() / "mail-store.json"));
  // The retry uses the same connection, so the failed attempt must not leave a transaction open on
  // it.
  migrate_legacy_store(*db, dir.path());
  EXPECT_EQ(*load_events(*db), std::vector<MailEvent>{event("u1")});
  EXPECT_FALSE(fs::exists(dir.path() / "mail-store.json"));
}

TEST(Passwords, LiveInTheStoreByAccountId) {
  platform::fake::FakePlatform store;
  EXPECT_EQ(get_password(store, "a").error(), "Falta la contraseña de la cuenta");
  ASSERT_TRUE(save_password(store, "a", "first"));
  ASSERT_TRUE(save_password(store, "a", "second"));
  ASSERT_TRUE(save_password(store, "b", "other"));
  EXPECT_EQ(*get_password(store, "a"), "second");
  EXPECT_EQ(*get_password(store, "b"), "other");
  EXPECT_EQ(store.credentials().count({"Quorvel.Mail", "a"}), 1u);
  ASSERT_TRUE(delete_password(store, "a"));
  EXPECT_EQ(get_password(store, "a").error(), "Falta la contraseña de la cuenta");

  store.set_credential_error(std::string("the keyring is locked"));
  // A store error while reading gives the same message as a missing password, although "b" was
  // saved above; saving, by contrast, appends the store's own reason.
  EXPECT_EQ(get_password(store, "b").error(), "Falta la contraseña de la cuenta");
  EXPECT_EQ(save_password(store, "b", "x").error(), "No se pudo guardar la contraseña: the keyring is locked");
}

}  // namespace
}  // namespace quorvel::mail
