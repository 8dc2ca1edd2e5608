// The message intake on a real mail.db: the row made of each kind of message, the raw copy, the
// invitations, cancellations and replies, the notices, and the batches of the folder synchronisation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "../ical/tz_guard.hpp"
#include "../support/temp_dir.hpp"
#include "datetime/local_zone.hpp"
#include "mail/file_io.hpp"
#include "mail/intake/copy_files.hpp"
#include "mail/intake/intake.hpp"
#include "mail/intake/message_parser.hpp"
#include "mail/store/mail_db.hpp"
#include "mail/sync/folder_sync.hpp"

namespace quorvel::mail {
namespace {

namespace fs = std::filesystem;

struct Intake : ::testing::Test {
  testing::ScopedTz tz{"Europe/Madrid"};  // the Date headers and starts read as Madrid times
  testing::TempDir dir;
  const std::string folder = "INBOX";
  sqlite::Connection db = std::move(open_mail_db(dir.path()).value());
  SyncContext context;
  Intake() {
    context.account.id = "acc";
    context.account.email = "Yo@Example.com";
    context.db = &db;
    context.data = dir.path();
    context.local_now = [] { return std::string("2026-03-05T08:00"); };
  }

  // Stores the message as UID `uid` of INBOX (UIDVALIDITY 7) in a transaction of its own, parsed
  // from memory, or (`from_copy`) from its raw copy as a streamed fetch leaves it.
  void store(const std::string& bytes, std::uint32_t uid, bool full = true, std::uint32_t start = 1,
             bool from_copy = false) {
    auto t = sqlite::Transaction::begin_immediate(db);
    ASSERT_TRUE(t);
    ArchiveSpool archive(context.data, "acc", folder, 7);
    FetchedMessage message{uid, bytes, full ? archive.copy(uid, bytes) : std::nullopt, full};
    if (from_copy) message.bytes = {};
    BatchIntake intake(context, folder, start);
    ASSERT_TRUE(intake.store(prepare_message("acc", folder, 7, datetime::LocalZone::current(), message)));
    if (message.copy) {
      ASSERT_TRUE(flush_archive_copies(*archive.folder(), {*message.copy}));
    }
    ASSERT_TRUE(t->commit());
  }
  std::string column(std::uint32_t uid, const std::string& name) {
    auto st = db.prepare("SELECT " + name + " FROM messages WHERE id = ?1");
    EXPECT_TRUE(st && st->bind(1, message_row_id("acc", "INBOX", 7, uid)));
    auto row = st->step();
    return row && *row ? st->column_text(0).value_or("<null>") : "<no row>";
  }
};

std::string invitation(const std::string& method, const std::string& extra, const std::string& start = "20260310T093000Z",
                       int sequence = 0, const std::string& uid = "ev-1") {
  return "From: Org <org@example.com>\r\nSubject: Invitación\r\nDate: Thu, 05 Mar 2026 09:00:00 +0100\r\n"
         "Content-Type: text/calendar; method=" + method + "; charset=utf-8\r\n\r\n"
         "BEGIN:VCALENDAR\r\nMETHOD:" + method + "\r\nBEGIN:VEVENT\r\nUID:" + uid + "\r\nSEQUENCE:" + std::to_string(sequence) +
         "\r\nSUMMARY:Revisión\r\nDTSTART:" + start + "\r\n" + extra + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

TEST_F(Intake, RowsOfTheKindsOfMessages) {
  struct Case {
    std::string bytes;
    std::string subject, from_name, from_email, date, preview, body;
  } cases[] = {
      {"From: =?UTF-8?Q?Jos=C3=A9?= <jose@example.com>\r\nSubject: =?ISO-8859-1?Q?Reuni=F3n?=  \r\n"
       "Date: Wed, 04 Mar 2026 10:15:00 +0000\r\nMessage-ID: <m1@example.com>\r\n\r\n  Hola\r\n\r\n  mundo  \r\n",
       "Reunión", "José", "jose@example.com", "2026-03-04T11:15", "Hola mundo", "Hola\r\n\r\n  mundo"},
      {"From: a@example.com\r\n\r\nsin asunto ni fecha\r\n", "(sin asunto)", "", "a@example.com", "2026-03-05T08:00",
       "sin asunto ni fecha", "sin asunto ni fecha"},
      {"From: a@example.com\r\nSubject:   \r\n\r\nx\r\n", "", "", "a@example.com", "2026-03-05T08:00", "x", "x"},
      {"Subject: html\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><head><style>p{}</style></head>"
       "<body><p>Uno</p><script>no()</script><p>Dos &amp; tres</p></body></html>\r\n",
       "html", "", "", "2026-03-05T08:00", "Uno Dos & tres", "Uno\nDos & tres"},
      {"Subject: latin\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: 8bit\r\n\r\nca\xf1\x61 \x80\r\n", "latin",
       "", "", "2026-03-05T08:00", "caña €", "caña €"},
      {"\x01\x02 not a message", "(sin asunto)", "", "", "2026-03-05T08:00", "", ""},
      // Bytes that windows-1252 leaves undefined read as "?", the rest of the text as windows-1252.
      {"Subject: latin\r\nContent-Type: text/plain\r\n\r\nca\xf1\x61 \x81\x80\x9d\r\n", "latin", "", "", "2026-03-05T08:00",
       "caña ?€?", "caña ?€?"},
  };
  // The same rows whether the message is read from memory or from the copy a streamed fetch wrote.
  std::uint32_t uid = 1;
  for (const bool from_copy : {false, true}) {
    for (const auto& c : cases) {
      store(c.bytes, uid, true, 1, from_copy);
      EXPECT_EQ(column(uid, "subject"), c.subject) << from_copy << c.bytes;
      EXPECT_EQ(column(uid, "from_name"), c.from_name) << from_copy << c.bytes;
      EXPECT_EQ(column(uid, "from_email"), c.from_email) << from_copy << c.bytes;
      EXPECT_EQ(column(uid, "date"), c.date) << from_copy << c.bytes;
      EXPECT_EQ(column(uid, "preview"), c.preview) << from_copy << c.bytes;
      EXPECT_EQ(column(uid, "body"), c.body) << from_copy << c.bytes;
      // Every message fetched in full keeps its raw copy, byte for byte, even one that does not parse.
      const fs::path copy = dir.path() / "mail-archive" / "acc" / "INBOX" / ("7-" + std::to_string(uid) + ".eml");
      EXPECT_EQ(column(uid, "raw_path"), copy.string());
      EXPECT_EQ(read_whole_file(copy), c.bytes);
      ++uid;
    }
  }
  EXPECT_EQ(column(1, "message_id"), "m1@example.com");
}

TEST_F(Intake, HeadersOnlyAndCuts) {
  store("Subject: grande\r\n\r\n", 1, false);
  EXPECT_EQ(column(1, "subject"), "grande");
  EXPECT_EQ(column(1, "raw_path"), "");
  EXPECT_EQ(column(1, "body"), "");
  EXPECT_FALSE(fs::exists(dir.path() / "mail-archive" / "acc" / "INBOX" / "7-1.eml"));

  EXPECT_EQ(truncate_chars("ñañaña", 3), "ñañ…");
  EXPECT_EQ(truncate_chars("ñañ", 3), "ñañ");
  const std::string long_body(200'001, 'x');
  store("Subject: largo\r\n\r\n" + long_body, 2);
  EXPECT_EQ(column(2, "body"), std::string(200'000, 'x') + "…");
  EXPECT_EQ(column(2, "preview"), std::string(220, 'x') + "…");

  // The preview's cut counts the blanks that join the words: it falls after a blank, or after a
  // two-byte letter; a preview of exactly 220 characters is not cut.
  auto repeated = [](std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
  };
  struct Case {
    std::string body, preview;
  } previews[] = {
      {repeated("ñ\t\t", 300), repeated("ñ ", 110) + "…"},
      {"xx" + repeated(" \xc2\xa0ñ", 300), "xx" + repeated(" ñ", 109) + "…"},
      {"xx" + repeated("  ñ", 109) + "\r\n", "xx" + repeated(" ñ", 109)},
  };
  std::uint32_t uid = 3;
  for (const auto& c : previews) {
    store("Subject: palabras\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + c.body, uid);
    EXPECT_EQ(column(uid, "preview"), c.preview) << c.body;
    ++uid;
  }
}

TEST_F(Intake, InvitationsCancellationsAndReplies) {
  store(invitation("REQUEST", "", "20260310T093000Z", 2), 1);
  EXPECT_EQ(column(1, "has_invite"), "1");
  ASSERT_EQ(context.notices.size(), 1u);
  EXPECT_EQ(context.notices[0], (MeetingNotice{"Revisión", "2026-03-10T10:30"}));
  ASSERT_TRUE(load_event(db, "ev-1|"));

  // An older sequence is not written; a cancellation of the same sequence is, without a notice.
  store(invitation("REQUEST", "LOCATION:Otra sala\r\n", "20260310T093000Z", 1), 2);
  EXPECT_EQ(load_event(db, "ev-1|")->location, "");
  store(invitation("CANCEL", "STATUS:CANCELLED\r\n", "20260310T093000Z", 2), 3);
  EXPECT_TRUE(load_event(db, "ev-1|")->cancelled);
  EXPECT_EQ(context.notices.size(), 1u);

  // Replies: only the account's own attendee line counts; an older stamp does not replace.
  store(invitation("REPLY", "ATTENDEE;PARTSTAT=declined:mailto:yo@example.COM\r\n"), 4);
  EXPECT_EQ(column(4, "has_invite"), "0");
  store(invitation("REPLY", "ATTENDEE;PARTSTAT=ACCEPTED:mailto:otro@example.com\r\n"), 5);
  EXPECT_EQ(*declined_set(db), (DeclinedSet{{"ev-1", "acc"}}));

  // A past invitation gives no notice unless it repeats; none at all on a folder's first pass.
  store(invitation("REQUEST", "", "20260301T093000Z", 0, "ev-2"), 6);
  EXPECT_EQ(context.notices.size(), 1u);
  store(invitation("REQUEST", "RRULE:FREQ=WEEKLY\r\n", "20260301T093000Z", 0, "ev-3"), 7);
  EXPECT_EQ(context.notices.size(), 2u);
  store(invitation("REQUEST", "", "20260310T093000Z", 0, "ev-4"), 8, true, 0);
  EXPECT_EQ(context.notices.size(), 2u);
  EXPECT_TRUE(load_event(db, "ev-4|"));
}

TEST_F(Intake, CalendarAttachmentsByTypeOrName) {
  auto message = [](const std::string& part_headers) {
    return "Subject: adjunto\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
           "Content-Type: text/plain\r\n\r\ntexto\r\n--b\r\n" + part_headers +
           "\r\nBEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:att\r\nSUMMARY:S\r\n"
           "DTSTART:20260310T093000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n--b--\r\n";
  };
  struct Case {
    std::string headers;
    bool calendar;
  } cases[] = {
      {"Content-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"INVITE.ICS\"\r\n", true},
      {"Content-Type: application/octet-stream; name=\"invite.ics.txt\"\r\n", false},
      {"Content-Type: text/calendar\r\n", true},
      {"Content-Type: application/ics; name=\"cita.ics\"\r\n", true},
  };
  std::uint32_t uid = 1;
  for (const auto& c : cases) {
    store(message(c.headers), uid);
    EXPECT_EQ(column(uid, "has_invite"), c.calendar ? "1" : "0") << c.headers;
    EXPECT_EQ(column(uid, "body"), "texto") << c.headers;
    ++uid;
  }
}

TEST(Archive, FilesMadeAheadAreTakenEmptyAndThoseNeverTakenAreRemoved) {
  testing::TempDir dir;
  // A copy a killed run left half written.
  std::ofstream(dir.path() / "7-3.eml.tmp") << "restos";
  {
    CopyFiles files(dir.path(), 7);
    files.prepare({3, 4, 5});
    files.prepare({3, 6});
    // Asked for or not, made ahead or not yet: each file comes open and empty.
    for (const std::uint32_t uid : {3u, 6u, 9u}) {
      const int fd = files.take(uid);
      ASSERT_GE(fd, 0) << uid;
      ASSERT_EQ(::write(fd, "x", 1), 1);
      ::close(fd);
      EXPECT_EQ(read_whole_file(files.path(uid)), "x") << uid;
    }
  }
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.path())) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"7-3.eml.tmp", "7-6.eml.tmp", "7-9.eml.tmp"}));

  CopyFiles nowhere(dir.path() / "gone", 7);
  nowhere.prepare({1});
  EXPECT_EQ(nowhere.take(1), -1);
  EXPECT_EQ(nowhere.take(2), -1);
}

TEST(Archive, StreamedCopiesAreRenamedWhenKeptAndRemovedOtherwise) {
  testing::TempDir dir;
  const fs::path folder = dir.path() / "mail-archive" / "acc" / "INBOX";
  {
    ArchiveSpool archive(dir.path(), "acc", "INBOX", 7);
    // Only the BODY[] literals of FETCH responses go to the files.
    EXPECT_FALSE(archive.open("* 1 FETCH (UID 3 BODY[HEADER] {4}", 4));
    const auto first = archive.open("* 1 FETCH (UID 3 BODY[] {10}", 10);
    ASSERT_TRUE(first);
    archive.write("01234");
    archive.write("56789");
    archive.close();
    const auto second = archive.open("* 2 FETCH (BODY[] {2}", 2);
    ASSERT_TRUE(second);
    archive.write("ab");
    archive.close();
    EXPECT_TRUE(fs::exists(folder / "7-3.eml.tmp"));
    EXPECT_TRUE(fs::exists(folder / "7-seq2.eml.tmp"));
    // The UID the response gave in the end names the copy.
    EXPECT_EQ(archive.keep(*first, 3), folder / "7-3.eml");
    EXPECT_FALSE(archive.keep(*first, 3));
    EXPECT_EQ(read_whole_file(folder / "7-3.eml"), "0123456789");
    // A literal cut off before its end is never closed: its file goes with the batch.
    ASSERT_TRUE(archive.open("* 3 FETCH (UID 5 BODY[] {10}", 10));
    archive.write("012");
    EXPECT_FALSE(archive.keep(2, 5));
    EXPECT_EQ(archive.folder(), folder);
    EXPECT_TRUE(flush_archive_copies(folder, {folder / "7-3.eml"}));
  }
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"7-3.eml"});
}

TEST(Archive, WithoutAFolderTheLiteralsStayInMemoryAndNoCopyIsMade) {
  testing::TempDir dir;
  std::ofstream(dir.path() / "mail-archive") << "a file where the folder should be";
  ArchiveSpool archive(dir.path(), "acc", "INBOX", 7);
  EXPECT_FALSE(archive.open("* 1 FETCH (UID 3 BODY[] {10}", 10));
  EXPECT_FALSE(archive.copy(3, "bytes"));
  EXPECT_FALSE(archive.folder());
  ArchiveSpool no_data(std::nullopt, "acc", "INBOX", 7);
  EXPECT_FALSE(no_data.open("* 1 FETCH (UID 3 BODY[] {10}", 10));
}

// The batches of a chunk: the large messages after the others, each part in ascending UID order,
// and the folder's position after each batch below every UID still to come.
TEST(FolderSync, LargeMessagesComeLastAndThePositionStaysBelowThem) {
  constexpr std::uint32_t MiB = 1024 * 1024;
  struct Case {
    std::vector<std::uint32_t> uids;
    std::map<std::uint32_t, std::uint32_t> sizes;
    std::vector<FetchBatch> batches;
  } cases[] = {
      {{1, 2, 3}, {{1, 10}, {2, 70'000'000}, {3, 10}}, {{{1, 3}, true, 1}, {{2}, false, 3}}},
      {{1, 2, 3}, {{1, 10}, {2, 8 * MiB}, {3, 10}}, {{{1, 3}, true, 1}, {{2}, true, 3}}},
      {{1, 2}, {{1, 10}, {2, 70'000'000}}, {{{1}, true, 1}, {{2}, false, 2}}},
      {{1, 2, 3, 4, 5}, {{1, 5 * MiB}, {2, 5 * MiB}, {3, 5 * MiB}, {4, 5 * MiB}, {5, 5 * MiB}},
       {{{1, 2, 3}, true, 3}, {{4, 5}, true, 5}}},
      {{1}, {{1, 20 * MiB}}, {{{1}, true, 1}}},
      {{4}, {}, {{{4}, true, 4}}},  // missing from the size reply: 0 bytes, fetched in full
  };
  for (const auto& c : cases) EXPECT_EQ(plan_batches(c.uids, c.sizes), c.batches);
  std::vector<std::uint32_t> thirty;
  for (std::uint32_t i = 1; i <= 30; ++i) thirty.push_back(i);
  const auto batches = plan_batches(thirty, {});
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0].uids.size(), 25u);
  EXPECT_EQ(batches[1].uids.size(), 5u);
  EXPECT_EQ(batches[0].position, 25u);
  EXPECT_EQ(batches[1].position, 30u);

  EXPECT_EQ(uids_above({120}, 120), std::vector<std::uint32_t>{});
  EXPECT_EQ(uids_above({9, 4294967295u, 3, 9}, 4), (std::vector<std::uint32_t>{9, 4294967295u}));
  EXPECT_EQ(collect_uid_sizes({{1, 5, {}, {}, {}}, {std::nullopt, 9, {}, {}, {}}, {2, std::nullopt, {}, {}, {}}, {1, 7, {}, {}, {}}}),
            (std::map<std::uint32_t, std::uint32_t>{{1, 7}, {2, 0}}));
}

}  // namespace
}  // namespace quorvel::mail
