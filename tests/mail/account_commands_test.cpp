// The account commands' steps that need no server: edits without a connection, a failed save of the
// accounts file, and everything a removal deletes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../desktop/fixture.hpp"
#include "../support/temp_dir.hpp"
#include "desktop/mail/account_commands.hpp"
#include "mail/accounts_file.hpp"
#include "mail/passwords.hpp"
#include "mail/store/mail_db.hpp"

namespace quorvel::mail_shell {
namespace {

namespace fs = std::filesystem;

// Sets lastSync and lastError to values a new account would not have, so a test can tell a kept
// value from one that a save reset. Category and enabled stay at their defaults.
MailAccount account(std::string id) {
  MailAccount a;
  a.id = std::move(id);
  a.email = "ana@example.com";
  a.host = "imap.example.com";
  a.port = 993;
  a.username = "ana";
  a.lastSync = 1234;
  a.lastError = "old failure";
  return a;
}

// The two accounts are put straight into the app's state and not into the accounts file, so
// whatever a test reads from that file was written by the command under test. Members are
// destroyed in reverse order, so the data folder outlives the shell that uses it.
struct Fixture : ::testing::Test {
  testing::TempDir data;
  desktop::test::Shell shell;
  // Bound to the app that the shell holds, so it has to be declared after the shell.
  desktop::App& app = *shell.app;
  Fixture() {
    shell.fake.set_data_dir(data.path());
    app.mail.with([](desktop::MailState& s) { s.accounts = {account("a"), account("b")}; });
  }
  std::vector<MailAccount> stored() { return app.mail.with([](desktop::MailState& s) { return s.accounts; }); }
};

TEST_F(Fixture, EditingCategoryOrEnabledSavesWithoutAConnection) {
  MailAccount edited = account("a");
  edited.category = "trabajo";
  edited.enabled = false;
  edited.lastSync = 99;  // the page's value is not taken
  // A no-break space in front, a plain space and an em space behind: trimming has to know Unicode
  // spaces, not just ASCII ones.
  edited.email = "\u00a0ana@example.com \u2003";
  auto saved = mail_save_account(app, edited, std::nullopt);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->email, "ana@example.com");
  EXPECT_EQ(saved->lastSync, 1234);
  EXPECT_EQ(saved->lastError, "");
  // The edited account keeps its place at index 0, so an edit replaces the entry and does not
  // append it.
  EXPECT_EQ(stored()[0], *saved);
  EXPECT_EQ(mail::read_accounts_file(data.path()), stored());
  EXPECT_TRUE(shell.fake.credential_calls().empty());
}

TEST_F(Fixture, AFailedSaveOfTheFileIsReportedAndUndone) {
  // A folder with the temporary file's name makes opening that file for writing fail, which gives
  // the "Is a directory" in the expected text.
  fs::create_directory(data.path() / "mail-accounts.tmp");
  MailAccount edited = account("a");
  edited.category = "casa";
  auto saved = mail_save_account(app, edited, std::nullopt);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "No se pudo guardar la cuenta (Is a directory)");
  // The comparison covers whole accounts: category is back to its default, and so is "old
  // failure", which a successful save clears.
  EXPECT_EQ(stored(), (std::vector<MailAccount>{account("a"), account("b")}));
}

TEST_F(Fixture, RemovalDeletesRowsArchivePasswordAndEntryOfThatAccountOnly) {
  {
    // The block closes this database handle before the removal opens the store itself.
    auto db = mail::open_mail_db(data.path());
    ASSERT_TRUE(db);
    for (const char* id : {"a", "b"}) {
      for (const std::string sql : {"INSERT INTO messages (id, account_id, folder, uid) VALUES (?1 || '|m', ?1, 'INBOX', 1)",
                                    "INSERT INTO events (key, uid, account_id, data) VALUES (?1 || '|', ?1, ?1, '{}')",
                                    "INSERT INTO folders (account_id, folder, uid_validity, last_uid) VALUES (?1, 'INBOX', 1, 1)",
                                    "INSERT INTO responses VALUES (?1, ?1, 'DECLINED', 'x')"}) {
        auto st = db->prepare(sql);
        ASSERT_TRUE(st && st->bind(1, std::string(id)) && st->run());
      }
    }
  }
  for (const char* id : {"a", "b"}) {
    fs::create_directories(data.path() / "mail-archive" / id / "INBOX");
    std::ofstream(data.path() / "mail-archive" / id / "INBOX" / "1.eml") << "raw";
    ASSERT_TRUE(mail::save_password(shell.fake, id, "pw"));
  }
  ASSERT_TRUE(mail_remove_account(app, "a"));
  EXPECT_EQ(stored(), std::vector<MailAccount>{account("b")});
  EXPECT_EQ(mail::read_accounts_file(data.path()), stored());
  auto db = mail::open_mail_db(data.path());
  for (const char* table : {"messages", "events", "folders", "responses"}) {
    // Joins the ids left in the table: "b" is the only right answer. Both ids would show if
    // nothing was deleted, and no text at all if b's row went too.
    auto st = db->prepare(std::string("SELECT group_concat(account_id) FROM ") + table);
    ASSERT_TRUE(st && st->step());
    EXPECT_EQ(st->column_text(0), std::string("b")) << table;
  }
  EXPECT_FALSE(fs::exists(data.path() / "mail-archive" / "a"));
  EXPECT_TRUE(fs::exists(data.path() / "mail-archive" / "b" / "INBOX" / "1.eml"));
  EXPECT_EQ(mail::get_password(shell.fake, "a").error(), "Falta la contraseña de la cuenta");
  EXPECT_TRUE(mail::get_password(shell.fake, "b"));
}

}  // namespace
}  // namespace quorvel::mail_shell
