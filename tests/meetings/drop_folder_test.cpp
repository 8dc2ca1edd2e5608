#include "desktop/meetings/drop_folder.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "desktop/app.hpp"
#include "datetime/date_time.hpp"
#include "platform/fake/fake_platform.hpp"
#include "records/records_json.hpp"
#include "../ical/fixtures.hpp"
#include "../ical/tz_guard.hpp"
#include "../support/temp_dir.hpp"

namespace quorvel::meetings {
namespace {

namespace fs = std::filesystem;

const char* const kEvent =
    "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:{uid}\r\nSUMMARY:Revisi\xc3\xb3n\r\nDTSTART:{start}\r\n"
    "END:VEVENT\r\nEND:VCALENDAR\r\n";

std::string event_text(const std::string& uid, const std::string& start) {
  std::string text = kEvent;
  text.replace(text.find("{uid}"), 5, uid);
  text.replace(text.find("{start}"), 7, start);
  return text;
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class DropFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(data_.empty());
    platform_.set_data_dir(data_);
    platform_.set_local_now(local("2024-05-10T12:00"));
    app_.steps.refresh_meetings = [this](desktop::App&) { ++refreshes_; };
    fs::create_directories(inbox());
  }
  static platform::LocalTime local(const char* text) {
    return platform::LocalTime{std::chrono::milliseconds{datetime::parse_date_time(text).value()}};
  }

  fs::path inbox() const { return data_ / "outlook-inbox"; }
  fs::path list_file() const { return data_ / "imported-meetings.json"; }

  // A dropped file, written long enough ago to be read.
  fs::path drop(const std::string& name, const std::string& text, bool settled = true) {
    const fs::path path = inbox() / name;
    std::ofstream(path, std::ios::binary) << text;
    if (settled) fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes{1});
    return path;
  }

  std::vector<MeetingDto> imported() {
    return app_.reminder.with([](desktop::ReminderState& s) { return s.imported_meetings; });
  }
  std::vector<std::string> imported_ids() {
    std::vector<std::string> ids;
    for (const auto& m : imported()) ids.push_back(m.id);
    return ids;
  }

  testing::TempDir dir_{"quorvel-drop"};
  fs::path data_ = dir_.path();
  platform::fake::FakePlatform platform_;
  desktop::App app_{platform_};
  DropFolderMemory memory_;
  int refreshes_ = 0;
};

// Every event of a file is imported and the file deleted; a file that gives none is moved, unread,
// into the unreadable subfolder (never over a file set aside before).
TEST_F(DropFolder, ImportsIcsFilesAndDeletesThem) {
  const auto upper = drop("Invitacion.ICS", event_text("a", "20240511T090000"));
  const auto dup = drop("again.ics", event_text("a", "20240511T090000"));
  const auto other = drop("b.ics", event_text("b", "20240512T090000"));
  const auto text_file = drop("notas.txt", event_text("c", "20240512T090000"));
  const auto not_utf8 = drop("latin1.ics", "BEGIN:VEVENT\nUID:x\nSUMMARY:Reuni\xf3n\nDTSTART:20240512\nEND:VEVENT\n");
  const auto no_start = drop("nostart.ics", "BEGIN:VEVENT\nUID:y\nEND:VEVENT\nBEGIN:VEVENT\nUID:z\nDTSTART:20240512\nEND:VEVENT\n");
  const auto writing = drop("writing.ics", event_text("w", "20240512T090000"), /*settled=*/false);

  import_ics_folder(app_, memory_);

  auto ids = imported_ids();
  std::sort(ids.begin(), ids.end());  // the system lists the folder in no fixed order
  EXPECT_EQ(ids, (std::vector<std::string>{"ics:a|2024-05-11T09:00", "ics:b|2024-05-12T09:00",
                                            "ics:z|2024-05-12T00:00"}));
  for (const auto& gone : {upper, dup, other, not_utf8, no_start}) EXPECT_FALSE(fs::exists(gone)) << gone;
  const fs::path aside = inbox() / kUnreadableFolder;
  EXPECT_EQ(slurp(aside / "latin1.ics"), "BEGIN:VEVENT\nUID:x\nSUMMARY:Reuni\xf3n\nDTSTART:20240512\nEND:VEVENT\n");
  EXPECT_TRUE(fs::exists(text_file));
  EXPECT_TRUE(fs::exists(writing));  // still being written: left for the next pass
  EXPECT_EQ(slurp(list_file()), meeting_list_to_json(imported()));
  EXPECT_FALSE(fs::exists(list_file().string() + ".tmp"));
  EXPECT_EQ(refreshes_, 1);

  fs::last_write_time(writing, fs::file_time_type::clock::now() - std::chrono::minutes{1});
  const auto again = drop("latin1.ics", "no calendar here");
  import_ics_folder(app_, memory_);
  EXPECT_FALSE(fs::exists(writing));
  EXPECT_FALSE(fs::exists(again));
  EXPECT_EQ(slurp(aside / "latin1-1.ics"), "no calendar here");
  EXPECT_TRUE(fs::exists(aside / "latin1.ics"));
  EXPECT_EQ(imported().size(), 4u);
  EXPECT_EQ(refreshes_, 2);
}

TEST_F(DropFolder, PrunesOnlyOnPassesThatReadAMeeting) {
  app_.reminder.with([](desktop::ReminderState& s) {
    s.imported_meetings = {MeetingDto{"ics:old|2024-05-09T11:00", "Vieja", "2024-05-09T11:00", "", "", "", ""},
                           MeetingDto{"hand", "Editada", "pronto", "", "", "", ""}};
  });
  drop("empty.ics", "BEGIN:VCALENDAR\nEND:VCALENDAR\n");
  import_ics_folder(app_, memory_);
  EXPECT_EQ(imported().size(), 2u);  // nothing read: nothing pruned, written or refreshed
  EXPECT_FALSE(fs::exists(list_file()));
  EXPECT_EQ(refreshes_, 0);

  // A meeting already in the list changes nothing but still prunes, writes and refreshes.
  drop("dup.ics", "BEGIN:VEVENT\nUID:x\nDTSTART:20240512T090000\nEND:VEVENT\n");
  app_.reminder.with([](desktop::ReminderState& s) {
    s.imported_meetings.push_back(MeetingDto{"ics:x|2024-05-12T09:00", "X", "2024-05-12T09:00", "", "", "", ""});
  });
  import_ics_folder(app_, memory_);
  EXPECT_EQ(imported_ids(), (std::vector<std::string>{"hand", "ics:x|2024-05-12T09:00"}));
  EXPECT_EQ(slurp(list_file()), meeting_list_to_json(imported()));
  EXPECT_EQ(refreshes_, 1);
}

TEST_F(DropFolder, UnreadableListIsKeptAside) {
  std::ofstream(list_file()) << "[{\"id\": roto";
  drop("a.ics", event_text("a", "20240511T090000"));
  import_ics_folder(app_, memory_);
  EXPECT_EQ(slurp(list_file().string() + ".unreadable"), "[{\"id\": roto");
  EXPECT_EQ(slurp(list_file()), meeting_list_to_json(imported()));
}

TEST_F(DropFolder, AFileWhoseListCannotBeWrittenIsImportedOnce) {
  fs::create_directories(list_file().string() + ".tmp");  // the temporary file cannot be created
  const auto file = drop("a.ics", event_text("a", "20240511T090000"));
  for (int pass = 0; pass < 3; ++pass) import_ics_folder(app_, memory_);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(imported().size(), 1u);  // the list in memory is updated all the same, once
  EXPECT_FALSE(fs::exists(list_file()));
  EXPECT_EQ(refreshes_, 1) << "the unchanged file is not imported again";

  // Once a later pass writes the list, the file that waited for it goes too.
  fs::remove(list_file().string() + ".tmp");
  const auto next = drop("b.ics", event_text("b", "20240512T090000"));
  import_ics_folder(app_, memory_);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(next));
  EXPECT_EQ(imported_ids(), (std::vector<std::string>{"ics:a|2024-05-11T09:00", "ics:b|2024-05-12T09:00"}));
  EXPECT_EQ(slurp(list_file()), meeting_list_to_json(imported()));
  EXPECT_EQ(refreshes_, 2);
}

// The list's temporary file is made a FIFO holding more than a pipe takes, so the pass stays inside
// its write until the test reads the other end; meanwhile the reminder state must be free.
TEST_F(DropFolder, TheListIsWrittenWithTheStateUnlocked) {
  std::vector<MeetingDto> many;
  for (int i = 0; i < 10000; ++i) many.push_back({"m" + std::to_string(i), std::string(100, 's'), "2024-06-01T10:00"});
  app_.reminder.with([&](desktop::ReminderState& s) { s.imported_meetings = many; });
  drop("a.ics", event_text("a", "20240511T090000"));
  const fs::path tmp = list_file().string() + ".tmp";
  ASSERT_EQ(::mkfifo(tmp.c_str(), 0600), 0);

  std::thread pass([&] {
    import_ics_folder(app_, memory_);
    // A pass that never opened the FIFO still lets the test's open below return.
    if (const int fd = ::open(tmp.c_str(), O_WRONLY | O_CLOEXEC); fd >= 0) ::close(fd);
  });
  const int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);  // returns once the pass opened it to write

  std::mutex m;
  std::condition_variable cv;
  bool locked = false;
  std::thread other([&] {
    app_.reminder.with([](desktop::ReminderState&) {});
    std::lock_guard guard(m);
    locked = true;
    cv.notify_all();
  });
  bool free_while_writing = false;
  {
    // Only a failure waits out this deadline; then draining the pipe below ends the pass.
    std::unique_lock lock(m);
    free_while_writing = cv.wait_for(lock, std::chrono::seconds{30}, [&] { return locked; });
  }
  std::size_t carried = 0;
  char chunk[65536];
  for (ssize_t n; fd >= 0 && (n = ::read(fd, chunk, sizeof chunk)) > 0;) carried += static_cast<std::size_t>(n);
  if (fd >= 0) ::close(fd);
  pass.join();
  other.join();

  EXPECT_GT(carried, std::size_t{1} << 20) << "the pass was inside its write while the state was tried";
  EXPECT_TRUE(free_while_writing);
}

// Entries that are not plain files are never opened: a FIFO would block the pass for good, a link
// to a device would read without end. They are deleted; a file over the size cap is not read
// either, and is set aside like an unreadable one.
TEST_F(DropFolder, OnlyRegularFilesUnderTheCapAreRead) {
  const fs::path fifo = inbox() / "p.ics";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path zero = inbox() / "z.ics";
  fs::create_symlink("/dev/zero", zero);
  const fs::path target = drop("target.txt", event_text("t", "20240512T090000"));
  const fs::path link = inbox() / "link.ics";
  fs::create_symlink(target, link);
  const fs::path big = drop("big.ics", event_text("big", "20240512T090000"));
  fs::resize_file(big, kMaxDroppedFileBytes + 1);
  fs::last_write_time(big, fs::file_time_type::clock::now() - std::chrono::minutes{1});
  const fs::path folder = inbox() / "folder.ics";
  fs::create_directories(folder);
  const auto fine = drop("fine.ics", event_text("f", "20240512T090000"));

  import_ics_folder(app_, memory_);

  EXPECT_EQ(imported_ids(), (std::vector<std::string>{"ics:f|2024-05-12T09:00"}));
  for (const auto& gone : {fifo, zero, link, big, fine}) EXPECT_EQ(fs::symlink_status(gone).type(), fs::file_type::not_found) << gone;
  EXPECT_EQ(fs::file_size(inbox() / kUnreadableFolder / "big.ics"), kMaxDroppedFileBytes + 1);
  EXPECT_TRUE(fs::exists(target)) << "a link's target is not touched";
  EXPECT_TRUE(fs::is_directory(folder)) << "folders are left alone";
}

// Files as the big senders write them (Outlook with its display-name zone in quotes and a Teams link
// folded mid-word, Google with an IANA zone, a byte-order mark and an e-mail alarm, Apple with LF
// lines and two events, Zoom with a Windows zone name): each event at its true time, with its link.
TEST_F(DropFolder, FilesInTheStylesOfTheBigSenders) {
  testing::ScopedTz tz("Europe/Madrid");
  for (const char* name : {"outlook-teams.ics", "google-meet.ics", "apple-lf.ics", "zoom-windows-zone.ics"})
    drop(name, testing::ics_fixture(std::string("senders/") + name));
  import_ics_folder(app_, memory_);
  std::vector<std::string> got;
  for (const MeetingDto& m : imported()) got.push_back(m.start + " " + m.subject + " " + m.link);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{
                     "2026-03-19T09:00 Seguimiento semanal https://teams.microsoft.com/l/meetup-join/"
                     "19%3ameeting_NTk4%40thread.v2/0?context=%7b%22Tid%22%3a%22x%22%7d",
                     "2026-03-20T15:00 Cierre de mes https://meet.google.com/abc-defg-hij",
                     "2026-03-25T16:00 Demo con cliente https://us02web.zoom.us/j/86541237890?pwd=QWERTY",
                     "2026-04-01T17:00 Dentista ",
                     "2026-04-02T00:00 D\xc3\xad" "a libre ",
                 }));
  EXPECT_TRUE(fs::is_empty(inbox()));
}

TEST(ReadDroppedFile, ReadsWholeRegularFilesUpToTheCap) {
  testing::TempDir dir{"quorvel-read"};
  const fs::path file = dir.path() / "a.ics";
  std::ofstream(file, std::ios::binary) << "0123456789";
  EXPECT_EQ(read_dropped_file(file, 10), "0123456789");
  EXPECT_EQ(read_dropped_file(file, 9), std::nullopt);
  std::ofstream(dir.path() / "empty.ics", std::ios::binary).flush();
  EXPECT_EQ(read_dropped_file(dir.path() / "empty.ics", 10), "");
  fs::create_symlink(file, dir.path() / "link.ics");
  EXPECT_EQ(read_dropped_file(dir.path() / "link.ics", 10), std::nullopt);
  EXPECT_EQ(read_dropped_file(dir.path() / "missing.ics", 10), std::nullopt);
  EXPECT_EQ(read_dropped_file("/dev/zero", 10), std::nullopt);
}

}  // namespace
}  // namespace quorvel::meetings
