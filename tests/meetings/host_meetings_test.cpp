// The drop folder and the cloud events through the headless host: files dropped into
// DIR/outlook-inbox become meetings on the next `.tick`, survive a restart, and cloud events
// reach the meeting list.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../host/host_process.hpp"
#include "../ical/tz_guard.hpp"
#include "../support/temp_dir.hpp"

namespace quorvel::meetings {
namespace {

namespace fs = std::filesystem;
using host::test::HostProcess;

// Binary mode keeps the bytes as they are on disk, so a comparison with a literal is exact. A file
// that cannot be opened reads as an empty string and fails the comparison instead of throwing.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The stream is a temporary, so it is closed before the modification time is set; a later flush
// would make the file look fresh again. Settled files are dated one minute back, because the host
// leaves a file that has just been modified for a later tick.
void write(const fs::path& path, const std::string& text, bool settled = true) {
  std::ofstream(path, std::ios::binary) << text;
  if (settled) fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes{1});
}

// Sends a line and collects the output up to its answer ("ok …" or "err …"), answer last.
std::vector<std::string> exchange(HostProcess& host, const std::string& line) {
  host.send(line);
  std::vector<std::string> out;
  // Events printed before the answer are kept in order, so callers look at back() for the answer
  // and pass the whole list to meeting_updates. The loop also ends when read_line yields nothing,
  // and then the last element is no answer.
  while (auto next = host.read_line()) {
    out.push_back(*next);
    if (next->starts_with("ok") || next->starts_with("err")) break;
  }
  return out;
}

// One payload per update event: the size of the result tells how many updates a command caused,
// and an empty result means it sent none.
std::vector<std::string> meeting_updates(const std::vector<std::string>& lines) {
  std::vector<std::string> payloads;
  const std::string prefix = "event meetings:update ";
  for (const auto& l : lines) {
    if (l.starts_with(prefix)) payloads.push_back(l.substr(prefix.size()));
  }
  return payloads;
}

const char* const kInvitation =
    "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:inv-1\r\nSUMMARY:Revisi\xc3\xb3n\\, trimestral\r\n"
    "LOCATION:Sala 2\r\nDESCRIPTION:Unirse: https://zoom.us/j/\r\n 123\r\nDTSTART:20240510T093000Z\r\n"
    "END:VEVENT\r\nEND:VCALENDAR\r\n";

// The id is "ics:", the uid, a bar and the local start. The brackets of the list are left out so
// that the tests can use this object alone or with a second one after it.
const char* const kFirstMeeting =
    R"({"id":"ics:inv-1|2024-05-10T11:30","subject":"Revisión, trimestral","start":"2024-05-10T11:30",)"
    R"("location":"Sala 2","link":"https://zoom.us/j/123","category":"","account":""})";

TEST(HostMeetings, DroppedFilesBecomeMeetingsOnTheNextTick) {
  testing::ScopedTz tz("Europe/Madrid");  // the host inherits it
  testing::TempDir root("quorvel-host-drop");
  const fs::path data = root.path() / "data";
  const fs::path inbox = data / "outlook-inbox";
  {
    HostProcess host({"--data", data.string()});
    ASSERT_TRUE(host.running());
    EXPECT_EQ(exchange(host, ".now 2024-05-10T08:00:00").back(), "ok");
    // The host itself makes the drop folder, and has done so by the time it answers its first
    // command; the writes below depend on that.
    ASSERT_TRUE(fs::is_directory(inbox));

    // Both files hold the same invitation, so only the extension can tell them apart: "ICS" counts
    // in capitals too, while the text file must be left where it is.
    write(inbox / "Invitacion.ICS", kInvitation);
    write(inbox / "notas.txt", kInvitation);
    const auto lines = exchange(host, ".tick");
    EXPECT_EQ(lines.back(), "ok");
    EXPECT_EQ(meeting_updates(lines), (std::vector<std::string>{std::string("[") + kFirstMeeting + "]"}));
    EXPECT_FALSE(fs::exists(inbox / "Invitacion.ICS"));
    EXPECT_TRUE(fs::exists(inbox / "notas.txt"));
    // The list on disk is the same text as the payload of the event.
    EXPECT_EQ(slurp(data / "imported-meetings.json"), std::string("[") + kFirstMeeting + "]");

    // A tick without new files sends nothing.
    EXPECT_TRUE(meeting_updates(exchange(host, ".tick")).empty());
    // The first host has to be gone before the second one opens the same data folder.
    EXPECT_EQ(exchange(host, ".quit").back(), "ok");
    EXPECT_EQ(host.wait_exit(), 0);
  }
  {
    // After a restart the imported meeting is back; a file still being written waits.
    HostProcess host({"--data", data.string()});
    ASSERT_TRUE(host.running());
    EXPECT_EQ(exchange(host, ".now 2024-05-10T08:05:00").back(), "ok");
    // No calendar wrapper, no summary and no zone: the subject becomes "Reunión" and the time
    // stays 10:00 as written.
    write(inbox / "second.ics", "BEGIN:VEVENT\nUID:inv-2\nDTSTART:20240511T100000\nEND:VEVENT\n");
    write(inbox / "writing.ics", "BEGIN:VEVENT\nUID:inv-3\nDTSTART:20240511T100000\n", /*settled=*/false);
    const auto updates = meeting_updates(exchange(host, ".tick"));
    // A single update carries the whole list, the restored meeting first and the new one after it,
    // not just what changed.
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0], std::string("[") + kFirstMeeting +
                              R"(,{"id":"ics:inv-2|2024-05-11T10:00","subject":"Reunión","start":"2024-05-11T10:00",)"
                              R"("location":"","link":"","category":"","account":""}])");
    EXPECT_TRUE(fs::exists(inbox / "writing.ics"));
    EXPECT_EQ(exchange(host, ".quit").back(), "ok");
  }
}

// Hostile entries never stop the loop: a FIFO, a link to a device and a file over the size cap are
// dropped without being read, and a file whose list cannot be written is imported once.
TEST(HostMeetings, HostileDropsLeaveTheTickAnswering) {
  testing::ScopedTz tz("Europe/Madrid");
  testing::TempDir root("quorvel-host-hostile");
  const fs::path data = root.path() / "data";
  const fs::path inbox = data / "outlook-inbox";
  HostProcess host({"--data", data.string()});
  ASSERT_TRUE(host.running());
  EXPECT_EQ(exchange(host, ".now 2024-05-10T08:00:00").back(), "ok");
  // Opening a FIFO that nobody writes to blocks, and /dev/zero has no end, so reading either would
  // hang the tick. The entries can only be made now, since the folder appears when the host
  // starts.
  ASSERT_EQ(::mkfifo((inbox / "p.ics").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", inbox / "z.ics");
  write(inbox / "big.ics", kInvitation);
  // 16 << 20 is 16,777,216 bytes, so the file is exactly one byte over the cap.
  fs::resize_file(inbox / "big.ics", (16u << 20) + 1);
  // Resizing renews the modification time that write() had set back, so it is set back again;
  // otherwise the file would be passed over as still being written.
  fs::last_write_time(inbox / "big.ics", fs::file_time_type::clock::now() - std::chrono::minutes{1});
  fs::create_directories(data / "imported-meetings.json.tmp");  // the list cannot be written
  write(inbox / "a.ics", kInvitation);

  std::vector<std::string> updates;
  // a.ics stays in the folder and is met again on each tick. Gathering the updates of all three
  // shows that its meeting is announced once and not three times.
  for (int tick = 0; tick < 3; ++tick) {
    const auto lines = exchange(host, ".tick");
    EXPECT_EQ(lines.back(), "ok");
    for (auto& u : meeting_updates(lines)) updates.push_back(std::move(u));
  }
  EXPECT_EQ(updates, (std::vector<std::string>{std::string("[") + kFirstMeeting + "]"}));
  // symlink_status looks at the entry itself. A check that follows links would report on /dev/zero
  // instead of on z.ics.
  for (const char* gone : {"p.ics", "z.ics", "big.ics"})
    EXPECT_EQ(fs::symlink_status(inbox / gone).type(), fs::file_type::not_found) << gone;
  EXPECT_TRUE(fs::exists(inbox / "a.ics")) << "kept until its meeting is on disk";
  EXPECT_EQ(exchange(host, ".quit").back(), "ok");
  EXPECT_EQ(host.wait_exit(), 0);
}

TEST(HostMeetings, CloudEventsReachTheMeetingList) {
  testing::ScopedTz tz("Europe/Madrid");
  testing::TempDir root("quorvel-host-cloud");
  HostProcess host({"--data", (root.path() / "data").string()});
  ASSERT_TRUE(host.running());
  EXPECT_EQ(exchange(host, ".now 2024-05-10T08:00:00").back(), "ok");

  // The literals join into one line, since a command ends at the line break. For the first event
  // startUtc decides: 08:00 UTC is 10:00 in Madrid, not the 09:00 of "start". The declined event
  // must give no meeting.
  const auto lines = exchange(
      host,
      R"(cloud_set_events {"events":[)"
      R"({"uid":"c1","subject":"Nube","start":"2024-05-11T09:00","startUtc":"2024-05-11T08:00Z","accountEmail":"Yo@Example.com","category":"Personal"},)"
      R"({"uid":"c2","subject":"Rechazada","start":"2024-05-11T12:00","declined":true,"accountEmail":"yo@example.com"}]})");
  EXPECT_EQ(lines.back(), "ok null");
  const auto updates = meeting_updates(lines);
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_NE(updates[0].find(R"("subject":"Nube","start":"2024-05-11T10:00")"), std::string::npos) << updates[0];
  EXPECT_NE(updates[0].find(R"("category":"Personal")"), std::string::npos) << updates[0];
  EXPECT_EQ(updates[0].find("Rechazada"), std::string::npos) << updates[0];

  // Each call replaces the earlier events, so an empty set clears the list, and that change is
  // published as "[]".
  const auto emptied = exchange(host, R"(cloud_set_events {"events":[]})");
  EXPECT_EQ(emptied.back(), "ok null");
  EXPECT_EQ(meeting_updates(emptied), (std::vector<std::string>{"[]"}));
  EXPECT_EQ(exchange(host, ".quit").back(), "ok");
}

}  // namespace
}  // namespace quorvel::meetings
