/*
 * Runs setup_app on a fresh App and checks its effects: the tray, the imported meetings, the drop
 * folder, the background loops and the mail state. The fake platform queues threads instead of
 * starting them, so a loop placed in app.threads runs when the test calls run_queued_threads.
 * Slots, data folder and simulated errors must therefore be set before setup_app is called. Tests
 * that touch files declare their folder before the shell, so it is removed after the shell has
 * gone.
 */
#include "desktop/setup.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "desktop/app.hpp"
#include "fixture.hpp"

namespace quorvel::desktop {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp overwrites the six X in place, so this must be a writable array and not a pointer to
    // a literal.
    char tmpl[] = "/tmp/quorvel-setup-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ignored;
    // The overload with an error code reports a failed removal there instead of throwing, which a
    // destructor must not do.
    fs::remove_all(path, ignored);
  }
};

// Binary mode keeps the bytes equal to text, which the later comparison of the file relies on. The
// stream is a temporary, so the file is flushed and closed before the function returns.
void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(Setup, BuildsTheTrayWithItsThreeItems) {
  test::Shell shell;
  ASSERT_TRUE(setup_app(*shell.app).ok());
  const auto tray = shell.fake.tray();
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->menu, (std::vector<platform::TrayMenuItem>{
                            {"show", "Mostrar", true}, {"widget", "Mostrar widget", true}, {"quit", "Salir", true}}));
  EXPECT_FALSE(tray->menu_on_left_click);
  // Calls the handler that setup attached to the tray, so the link from the item's id to the exit
  // is covered as well as the menu's labels.
  tray->on_menu("quit");
  EXPECT_EQ(shell.fake.exit_code(), 0);
}

TEST(Setup, ATrayFailureIsReportedBeforeAnythingElseHappens) {
  TempDir dir;
  test::Shell shell;
  // The folder is deliberately not created here: if it exists afterwards, setup went on past the
  // failed tray.
  shell.fake.set_data_dir(dir.path / "data");
  shell.fake.set_tray_error("no tray");
  bool loaded = false;
  shell.app->threads.load_mail_state = [&](App&) {
    loaded = true;
    return MailState{};
  };
  const auto result = setup_app(*shell.app);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "no tray");
  EXPECT_FALSE(loaded);
  EXPECT_FALSE(fs::exists(dir.path / "data"));
}

TEST(Setup, LoadsTheImportedMeetingsAndCreatesTheDropFolder) {
  TempDir dir;
  const fs::path data = dir.path / "a" / "data";
  test::Shell shell;
  shell.fake.set_data_dir(data);
  // Needed for writing the meetings file. The part left for setup to create is outlook-inbox.
  fs::create_directories(data);
  const std::string text =
      R"([{"id":"1","subject":"Reunión","start":"2026-12-16T10:00","location":"","link":"","category":"","account":""}])";
  write_file(data / "imported-meetings.json", text);
  ASSERT_TRUE(setup_app(*shell.app).ok());
  const auto meetings = shell.state().imported_meetings;
  ASSERT_EQ(meetings.size(), 1u);
  EXPECT_EQ(meetings[0].subject, "Reunión");
  EXPECT_TRUE(fs::is_directory(data / "outlook-inbox"));
  std::ifstream in(data / "imported-meetings.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text) << "the file is left as it was";
}

TEST(Setup, AnUnusableMeetingsFileGivesAnEmptyListAndIsLeftAlone) {
  const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
      {"missing", std::nullopt},
      {"empty", ""},
      {"empty list", "[]"},
      {"one element without start",
       R"([{"id":"1","subject":"a","start":"2026-12-16T10:00"},{"id":"2","subject":"b"}])"},
      {"not a list", R"({"id":"1"})"},
      {"trailing text", R"([] x)"},
  };
  for (const auto& [what, content] : cases) {
    TempDir dir;
    test::Shell shell;
    shell.fake.set_data_dir(dir.path);
    MeetingDto old;
    old.id = "old";
    // The old meeting shows that a missing or unusable file clears the list instead of leaving the
    // earlier one in place.
    shell.app->reminder.with([&](ReminderState& s) { s.imported_meetings = {old}; });
    if (content) write_file(dir.path / "imported-meetings.json", *content);
    ASSERT_TRUE(setup_app(*shell.app).ok()) << what;
    EXPECT_TRUE(shell.state().imported_meetings.empty()) << what;
    // Holds in both directions: a missing file is not created, and an unusable one is not deleted.
    EXPECT_EQ(fs::exists(dir.path / "imported-meetings.json"), content.has_value()) << what;
  }
}

TEST(Setup, WithoutADataFolderTheListIsEmptyAndNothingIsCreated) {
  test::Shell shell;
  shell.fake.set_data_dir(std::nullopt);
  ASSERT_TRUE(setup_app(*shell.app).ok());
  EXPECT_TRUE(shell.state().imported_meetings.empty());
}

TEST(Setup, StartsTheRegisteredThreadsInOrderAndLoadsTheMailStateBetweenThem) {
  test::Shell shell;
  std::vector<std::string> ran;
  // Starts at a count that cannot occur with three loops, so a load that never ran would fail the
  // check for 2.
  std::size_t started_before_load = 99;
  shell.app->threads.reminder_loop = [&](App&) { ran.push_back("reminder"); };
  shell.app->threads.widget_watch_loop = [&](App&) { ran.push_back("widget"); };
  shell.app->threads.mail_autosync_loop = [&](App&) { ran.push_back("autosync"); };
  shell.app->threads.load_mail_state = [&](App& app) {
    // The reminder and widget loops are queued by now and autosync is not, which gives 2. The
    // autosync loop thus finds the loaded mail state when it starts.
    started_before_load = shell.fake.queued_thread_count();
    // The imported meetings are in place before the mail state is loaded.
    EXPECT_EQ(app.reminder.with([](ReminderState& s) { return s.imported_meetings.size(); }), 0u);
    MailState loaded;
    MailAccount account;
    account.id = "a1";
    loaded.accounts.push_back(account);
    return loaded;
  };
  shell.app->mail.with([](MailState& s) { s.syncing = true; });
  ASSERT_TRUE(setup_app(*shell.app).ok());
  EXPECT_EQ(started_before_load, 2u);
  EXPECT_EQ(shell.fake.run_queued_threads(), 3);
  EXPECT_EQ(ran, (std::vector<std::string>{"reminder", "widget", "autosync"}));
  const auto mail_state = shell.app->mail.with([](MailState& s) { return s; });
  ASSERT_EQ(mail_state.accounts.size(), 1u);
  EXPECT_EQ(mail_state.accounts[0].id, "a1");
  EXPECT_FALSE(mail_state.syncing) << "the whole state is replaced";
}

TEST(Setup, EmptySlotsAreSkippedAndTheHostLeavesTheLoopsToItsControls) {
  test::Shell shell;
  ASSERT_TRUE(setup_app(*shell.app).ok());
  EXPECT_EQ(shell.fake.queued_thread_count(), 0u);

  test::Shell host_like;
  // Switches off the loops alone: the filled reminder slot is not queued, while the mail state is
  // still loaded.
  host_like.app->start_background_loops = false;
  bool loaded = false;
  host_like.app->threads.reminder_loop = [](App&) {};
  host_like.app->threads.load_mail_state = [&](App&) {
    loaded = true;
    return MailState{};
  };
  ASSERT_TRUE(setup_app(*host_like.app).ok());
  EXPECT_EQ(host_like.fake.queued_thread_count(), 0u);
  EXPECT_TRUE(loaded);
}

TEST(Setup, AThreadThatThrowsDoesNotTakeTheProcessDown) {
  test::Shell shell;
  shell.app->threads.reminder_loop = [](App&) { throw std::runtime_error("boom"); };
  // Leaves a visible line after the first loop has thrown. Both threads are counted as run, and
  // the failed one adds no line.
  shell.app->threads.widget_watch_loop = [](App& app) { app.platform.emit("after", "null"); };
  ASSERT_TRUE(setup_app(*shell.app).ok());
  EXPECT_EQ(shell.fake.run_queued_threads(), 2);
  EXPECT_EQ(shell.lines(), (std::vector<std::string>{"event after null"}));
}

}  // namespace
}  // namespace quorvel::desktop
