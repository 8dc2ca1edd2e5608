// Drives the built quorvel-host through its standard input and output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/line_reader.hpp"
#include "host_process.hpp"

namespace quorvel::host::test {
namespace {

namespace fs = std::filesystem;

struct DataDir {
  fs::path root;
  fs::path data;
  DataDir() {
    char tmpl[] = "/tmp/quorvel-host-XXXXXX";
    root = ::mkdtemp(tmpl);
    data = root / "data";
  }
  ~DataDir() { fs::remove_all(root); }
};

TEST(HostProtocol, AnswersEveryLineBeforeTheNextAndQuitsWithZero) {
  DataDir dir;
  HostProcess host({"--data", dir.data.string()});
  ASSERT_TRUE(host.running());
  const std::vector<std::pair<std::string, std::string>> exchanges = {
      {"nope {}", R"(err "Command nope not found")"},
      {"Show_main", R"(err "Command Show_main not found")"},
      {R"(snooze_alarm {"id":"m"})",
       R"(err "invalid args `minutes` for command `snooze_alarm`: command snooze_alarm missing required key minutes")"},
      {"show_detail", R"(err "invalid args `item` for command `show_detail`: command show_detail missing required key item")"},
      {"cloud_set_events {}",
       R"(err "invalid args `events` for command `cloud_set_events`: command cloud_set_events missing required key events")"},
      {".nosuch 1", R"(err "unknown host control .nosuch")"},
      // A word longer than any command's name is not echoed whole.
      {std::string(5000, 'n') + " {}", R"(err "Command )" + std::string(64, 'n') + R"(… not found")"},
      // Arguments that are not an object are refused for what they are.
      {"mail_messages []", R"(err "invalid args for command `mail_messages`: invalid type: sequence, expected a map")"},
      {R"(mail_messages "x")",
       R"(err "invalid args for command `mail_messages`: invalid type: string \"x\", expected a map")"},
      {"mail_folders 5", R"(err "invalid args for command `mail_folders`: invalid type: integer `5`, expected a map")"},
      {"mail_folders nul", "err"},
      // The mail waits take only values the deadlines can be worked out from.
      {".mail-timeouts 9223372036854775807 1000 1024", "err"},
      {".mail-timeouts 1000 1000 0", "err"},
      {".mail-timeouts 1000 1000 1024 7", "err"},
      {".mail-timeouts 120000 30000 1024", "ok"},
      {".quit", "ok"},
  };
  for (const auto& [line, answer] : exchanges) {
    const std::string got = host.ask(line);
    if (answer == "err") EXPECT_TRUE(got.starts_with("err ")) << line << " -> " << got;
    else EXPECT_EQ(got, answer) << line.substr(0, 80);
  }
  EXPECT_EQ(host.wait_exit(), 0);
  struct stat st {};
  ASSERT_EQ(::stat(dir.data.c_str(), &st), 0) << "the data folder is DIR itself";
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::is_directory(dir.data / "outlook-inbox"));
}

// A blank line is answered, and every line and control splits its words on spaces and tabs alike.
TEST(HostProtocol, BlankLinesAreAnsweredAndTabsSplitWords) {
  DataDir dir;
  HostProcess host({"--data", dir.data.string()});
  ASSERT_TRUE(host.running());
  const std::string blank = R"(err "empty line: expected a command or a .control")";
  EXPECT_EQ(host.ask(""), blank);
  EXPECT_EQ(host.ask(" \t "), blank);
  EXPECT_EQ(host.ask("show_detail\t{}"),
            R"(err "invalid args `item` for command `show_detail`: command show_detail missing required key item")");
  // The state after the tab is read as the state, not as part of the label.
  EXPECT_TRUE(host.ask(".window\twidget\t{\"x\":\"left\"}").starts_with("err ")) << "the state was not read";
  EXPECT_EQ(host.ask(".window\twidget \t{\"x\":5}"), "ok");
  EXPECT_EQ(host.ask(".quit"), "ok");
  EXPECT_EQ(host.wait_exit(), 0);
}

// A line over the bound is answered with a short error and not kept; the next line is read as usual.
TEST(HostProtocol, ALineOverTheBoundIsRefusedWithoutItsText) {
  DataDir dir;
  HostProcess host({"--data", dir.data.string()});
  ASSERT_TRUE(host.running());
  const std::size_t length = LineReader::kDefaultMaxLine + 1;
  const std::string answer = host.ask("update_reminders " + std::string(length - 17, 'x'));
  EXPECT_EQ(answer, "err \"a line of " + std::to_string(length) + " bytes is longer than the " +
                        std::to_string(LineReader::kDefaultMaxLine) + " bytes a line may hold: ignored\"");
  EXPECT_EQ(host.ask("nope"), R"(err "Command nope not found")");
  EXPECT_EQ(host.ask(".quit"), "ok");
  EXPECT_EQ(host.wait_exit(), 0);
}

TEST(HostProtocol, TheEndOfInputEndsTheHostWithZero) {
  DataDir dir;
  HostProcess host({"--data", dir.data.string()});
  ASSERT_TRUE(host.running());
  host.close_input();
  EXPECT_EQ(host.read_line(), std::nullopt);
  EXPECT_EQ(host.wait_exit(), 0);
}

TEST(HostProtocol, RefusesUnknownArguments) {
  HostProcess host({"--bogus"});
  ASSERT_TRUE(host.running());
  EXPECT_EQ(host.wait_exit(), 2);
}

// A data folder that cannot be made is said once on standard error, with its path and the cause,
// however many commands then find it missing.
TEST(HostProtocol, ADataFolderThatCannotBeMadeIsSaidOnce) {
  DataDir dir;
  std::ofstream(dir.root / "file") << "x";
  const fs::path data = dir.root / "file" / "data";
  std::ofstream(dir.root / "script")
      << R"(update_reminders {"settings":{},"tasks":[{"id":"t","title":"Informe","dueAt":"2026-03-01","status":"pending"}]})" << "\n"
      << ".session on\n.tick\nmail_stats\nmail_folders\n"
      << R"(mail_save_account {"account":{"id":"a","email":"a@example.com","host":"127.0.0.1","port":9,"username":"a"},"password":"p"})"
      << "\n.quit\n";
  const std::string command = std::string("'") + QUORVEL_HOST + "' --data '" + data.string() + "' < '" +
                              (dir.root / "script").string() + "' > '" + (dir.root / "out").string() + "' 2> '" +
                              (dir.root / "err").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream err(dir.root / "err");
  const std::string said((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  EXPECT_EQ(said, "No se pudo crear la carpeta de datos " + data.string() + " (Not a directory); no se guardará nada\n");
}

}  // namespace
}  // namespace quorvel::host::test
