// Outlook end to end through quorvel-host, with a stand-in `powershell` of ours first on the search
// path: meetings from the export ring their alarms, failed exports empty the Outlook list, the import
// answers every outcome of its runs; and without PowerShell the reminders run as before.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../host/host_process.hpp"
#include "../support/temp_dir.hpp"
#include "records/json.hpp"

// POSIX leaves this declaration to the program. It stands at global scope because inside the
// namespace below it would name another variable.
extern char** environ;

namespace quorvel::outlook {
namespace {

namespace fs = std::filesystem;
using host::test::HostProcess;

// Binary mode keeps `\r\n` as it is, which the byte comparisons need. A file that can't be opened
// reads as an empty string, just like an empty file.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Replaces what the file held. The temporary stream closes at the end of the statement, so the
// text is complete on disk before the next command goes to the host.
void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Expected answers are built with the program's own JSON writer, so these checks are about the
// message and not about how its characters are escaped.
std::string json_quoted(std::string_view text) {
  std::string out;
  json::write_string(out, text);
  return out;
}

// This process's environment with PATH replaced.
std::vector<std::string> environment_with_path(const std::string& path) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    // The old entry has to go: with two `PATH` entries a lookup may stop at the first and miss the
    // one appended below. The `=` in the prefix spares variables whose names merely begin with
    // PATH.
    if (!std::string_view(*e).starts_with("PATH=")) env.emplace_back(*e);
  }
  env.push_back("PATH=" + path);
  return env;
}

// The index of the first line at or after `from` that starts with `prefix`, reading more lines into
// `lines` until one comes; none when the host stays silent. Lines of a background run may come before
// or after the answer of the command that started it.
std::optional<std::size_t> wait_for(HostProcess& host, std::vector<std::string>& lines, std::string_view prefix,
                                    std::size_t from = 0) {
  for (std::size_t i = from;; ++i) {
    // A line is read only once the collected ones are used up. With three lines and no match, `i`
    // reaches 3 and the fourth is fetched and kept, so later searches over `lines` see it too.
    if (i == lines.size()) {
      auto next = host.read_line();
      if (!next) return std::nullopt;
      lines.push_back(std::move(*next));
    }
    if (lines[i].starts_with(prefix)) return i;
  }
}

// Looks only at lines already collected and never waits. Output of a background run may still be
// on its way, so for that use `wait_for`.
bool has_line(const std::vector<std::string>& lines, std::string_view prefix) {
  for (const auto& l : lines)
    if (l.starts_with(prefix)) return true;
  return false;
}

class OutlookThroughTheHost : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bin_);
    fs::copy_file(fs::path(QUORVEL_SOURCE_DIR) / "tests/outlook/stand_in/powershell", bin_ / "powershell");
    // The host starts the copy as a program, so its owner needs the execute bit whatever mode the
    // source tree gave it.
    fs::permissions(bin_ / "powershell", fs::perms::owner_all);
  }
  std::vector<std::string> with_stand_in() const {
    const char* path = std::getenv("PATH");
    return environment_with_path(bin_.string() + ":" + (path ? path : "/usr/bin:/bin"));
  }
  std::string calls() const { return slurp(bin_ / "calls"); }

  testing::TempDir root_{"quorvel-host-outlook"};
  // Initialised from `root_`, so it must stay declared after it.
  fs::path bin_ = root_.path() / "bin";
};

// With no tasks in it, an alarm can't come from a task. The 15 minutes put a meeting at 10:00
// within reach of the clock at 09:50.
constexpr std::string_view kSettings =
    R"(update_reminders {"tasks":[],"settings":{"outlookEnabled":true,"meetingAlertMinutes":15}})";

TEST_F(OutlookThroughTheHost, ExportedMeetingsRingAndAFailedExportEmptiesTheList) {
  HostProcess host({"--data", (root_.path() / "data").string()}, with_stand_in());
  ASSERT_TRUE(host.running());
  EXPECT_EQ(host.exchange(".now 2024-05-10T09:50:00").back(), "ok");
  EXPECT_EQ(host.exchange(".session on").back(), "ok");
  // Written before the settings go out, since they start an export at once. The closing `\r\n`
  // checks that a line end after the list does no harm.
  write(bin_ / "export.out",
        R"([{"id":"g1|202405101000","subject":"Revisión","start":"2024-05-10T10:00","location":"Sala 1",)"
        R"("link":"https://zoom.us/j/1"}])"
        "\r\n");

  // The settings start an export on a thread of its own; its list reaches the windows.
  auto exported = host.exchange(std::string(kSettings));
  EXPECT_TRUE(has_line(exported, "ok null"));
  const auto spawned =
      wait_for(host, exported, R"(spawn ["powershell","-NoProfile","-NonInteractive","-WindowStyle","Hidden","-Command",)");
  // Fatal, because `*spawned` is read next. That index makes the search for the list begin after
  // the start of the run, which proves the order of the two.
  ASSERT_TRUE(spawned);
  EXPECT_TRUE(wait_for(host, exported, R"(event meetings:update [{"id":"g1|202405101000","subject":"Revisión")", *spawned));

  // The loop's first pass exports again, then rings the meeting.
  const auto tick = host.exchange(".tick");
  EXPECT_EQ(tick.back(), "ok");
  // The meeting is ten minutes away, inside the 15 of the settings.
  EXPECT_TRUE(has_line(tick, R"(event alarm:show {"id":"g1|202405101000","subject":"Revisión","start":"2024-05-10T10:00")"))
      << ::testing::PrintToString(tick);
  // Exact text, so a third export or a stray import would fail here.
  EXPECT_EQ(calls(), "export\nexport\n");

  // Half a minute later new settings export again; its output is broken, so the Outlook list empties.
  write(bin_ / "export.out", R"([{"id":"g1|202405101000","subject":)");
  EXPECT_EQ(host.exchange(".now 2024-05-10T09:51:00").back(), "ok");
  auto broken = host.exchange(std::string(kSettings));
  EXPECT_TRUE(has_line(broken, "ok null"));
  // `broken` holds lines from this second exchange on, so the empty list can't be one sent
  // earlier.
  EXPECT_TRUE(wait_for(host, broken, "event meetings:update []"));
  EXPECT_EQ(calls(), "export\nexport\nexport\n");
  EXPECT_EQ(host.exchange(".quit").back(), "ok");
  // The answer to `.quit` comes from a process that is still running, so its exit code is checked
  // separately.
  EXPECT_EQ(host.wait_exit(), 0);
}

TEST_F(OutlookThroughTheHost, WithoutPowerShellTheRemindersRunAsBefore) {
  // `bin_` is left out of the path. The test relies on neither of these two folders holding a
  // `powershell`.
  HostProcess host({"--data", (root_.path() / "data").string()}, environment_with_path("/usr/bin:/bin"));
  ASSERT_TRUE(host.running());
  EXPECT_EQ(host.exchange(".now 2024-05-10T09:50:00").back(), "ok");
  EXPECT_EQ(host.exchange(".session on").back(), "ok");
  // The meeting comes in as a task, so its alarm needs no Outlook, while `outlookEnabled` still
  // makes the host try an export.
  auto settled = host.exchange(
      R"(update_reminders {"tasks":[{"id":"m1","kind":"meeting","title":"Llamada",)"
      R"("dueAt":"2024-05-10T10:00","status":"pending"}],)"
      R"("settings":{"outlookEnabled":true,"meetingAlertMinutes":15}})");
  EXPECT_TRUE(has_line(settled, "ok null"));
  // The export's thread finds no PowerShell and sends the list without Outlook meetings.
  const auto attempt = wait_for(host, settled, R"(spawn ["powershell",)");
  ASSERT_TRUE(attempt);
  // This prefix fits any list, so the search has to begin at the attempt: an update sent before it
  // would prove nothing.
  EXPECT_TRUE(wait_for(host, settled, "event meetings:update ", *attempt));
  const auto tick = host.exchange(".tick");
  EXPECT_EQ(tick.back(), "ok");
  EXPECT_TRUE(has_line(tick, R"(event alarm:show {"id":"task:m1)")) << ::testing::PrintToString(tick);
  // The same missing program that the export passes over with a plain update makes the import
  // answer an error, because here a caller waits for the outcome.
  EXPECT_EQ(host.exchange(R"(mail_import_outlook)").back(),
            "err " + json_quoted("No se pudo ejecutar PowerShell (powershell: No such file or directory)"));
  EXPECT_EQ(host.exchange(".quit").back(), "ok");
}

TEST_F(OutlookThroughTheHost, TheImportAnswersEveryOutcomeOfItsRun) {
  // Quotes in the data folder's name reach the script doubled and the stand-in finds the folder.
  const fs::path data = root_.path() / "datos d'Ana \u2018x\u2019";
  HostProcess host({"--data", data.string()}, with_stand_in());
  ASSERT_TRUE(host.running());
  EXPECT_EQ(host.exchange(".now 2024-05-10T09:50:00").back(), "ok");

  const struct {
    const char* what;
    std::string out;
    std::string err;
    std::string answer;
  } failures[] = {
      {"no Outlook", "NO_OUTLOOK\r\n", "", "Outlook clásico no está disponible en esta PC"},
      {"broken JSON", R"({"accounts":[)", "", R"(Outlook no devolvió los calendarios ({"accounts":[))"},
      {"only a long error", "", std::string(200, 'x') + std::string(200, 'y') + "\n",
       "Outlook no devolvió los calendarios (" + std::string(200, 'x') + std::string(100, 'y') + "…)"},
  };
  // All rows share one host, so a failed import must also leave it able to run the next one.
  for (const auto& f : failures) {
    SCOPED_TRACE(f.what);
    // Both files are rewritten in each row. Otherwise the broken JSON of the second row would
    // still be there in the third, which needs an empty output for the error text to be used.
    write(bin_ / "import.out", f.out);
    write(bin_ / "import.err", f.err);
    const auto lines = host.exchange("mail_import_outlook");
    EXPECT_EQ(lines.back(), "err " + json_quoted(f.answer));
    // A failed import changes nothing, so the windows hear nothing.
    EXPECT_FALSE(has_line(lines, "event "));
    // After a failure the export folder is still there; after the successful run below it must be
    // gone.
    EXPECT_TRUE(fs::is_directory(data / "outlook-export"));
  }

  const std::string ics = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:o1\r\nDTSTART:20240513T090000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  write(root_.path() / "ana.ics", ics);
  // This address belongs to the Outlook profile only. The test gives the app no account, so the
  // first store is recognised but has nowhere to go.
  write(bin_ / "import.accounts", R"(["ana@example.com"])");
  const std::string file = (root_.path() / "ana.ics").string();
  // Each line holds a quoted store name, a tab and the path of its calendar file. The second name
  // contains no address, which leads to the other reason for skipping a store.
  write(bin_ / "import.stores",
        "\"Ana Gil (Ana@Example.com)\"\t" + file + "\n\"Archivo de datos de Outlook\"\t" + file + "\n");
  const auto lines = host.exchange("mail_import_outlook");
  // A skipped store is not an error: the answer is `ok` with zero counts and a reason for each.
  // The store name keeps its spelling while `accountEmail` is in lower case.
  EXPECT_EQ(lines.back(),
            R"j(ok [{"store":"Ana Gil (Ana@Example.com)","accountEmail":"ana@example.com","events":0,"series":0,)j"
            R"j("ownAppointments":0,"reassigned":[],"leftOut":[],"skipped":"Añade primero la cuenta ana@example.com en la app"},)j"
            R"j({"store":"Archivo de datos de Outlook","accountEmail":"","events":0,"series":0,"ownAppointments":0,)j"
            R"j("reassigned":[],"leftOut":[],"skipped":"No se reconoce el correo de este calendario"}])j");
  // Both lists are sent even though no event was filed.
  EXPECT_TRUE(has_line(lines, "event meetings:update []"));
  EXPECT_TRUE(has_line(lines, "event mail:updated []"));
  EXPECT_FALSE(fs::exists(data / "outlook-export"));
  // Three failed runs and one successful run, each starting the script once.
  EXPECT_EQ(calls(), "import\nimport\nimport\nimport\n");
  EXPECT_EQ(host.exchange(".quit").back(), "ok");
}

TEST_F(OutlookThroughTheHost, TheImportFilesEventsUnderTheAccountsThatTakePart) {
  const fs::path data = root_.path() / "data";
  fs::create_directories(data);
  // In place before the host starts, so the accounts are there whenever it reads them. The
  // loopback address keeps any mail connection on this machine.
  write(data / "mail-accounts.json",
        R"([{"id":"a1","email":"Ana@Example.com","host":"127.0.0.1","port":1,"username":"ana"},)"
        R"({"id":"b1","email":"bea@example.com","host":"127.0.0.1","port":1,"username":"bea"}])");
  const fs::path fixture = fs::path(QUORVEL_SOURCE_DIR) / "tests/fixtures/ics/outlook-calendar.ics";
  // The second address is in the profile but has no account in the app, so an event that only it
  // takes part in ends up in `leftOut`.
  write(bin_ / "import.accounts", R"(["Ana@Example.com","Perfil@Outlook.es"])");
  write(bin_ / "import.stores", "\"Ana Gil (ana@example.com)\"\t" + fixture.string() + "\n");

  HostProcess host({"--data", data.string()}, with_stand_in());
  ASSERT_TRUE(host.running());
  EXPECT_EQ(host.exchange(".now 2024-05-12T08:00:00").back(), "ok");
  const auto lines = host.exchange("mail_import_outlook");
  // The store belongs to `ana`, yet one event is counted for `bea` under `reassigned`, and one for
  // the profile address under `leftOut`.
  EXPECT_EQ(lines.back(),
            R"j(ok [{"store":"Ana Gil (ana@example.com)","accountEmail":"ana@example.com","events":2,"series":0,)j"
            R"j("ownAppointments":1,"reassigned":[{"email":"bea@example.com","count":1}],)j"
            R"j("leftOut":[{"email":"perfil@outlook.es","count":1}],"skipped":""}])j");
  EXPECT_TRUE(has_line(lines, R"(event mail:updated [{"id":"a1","email":"Ana@Example.com")"));
  const auto update = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.starts_with("event meetings:update "); });
  // Fatal, since the iterator is dereferenced below.
  ASSERT_NE(update, lines.end());
  // The two subjects sent agree with `events` being 2, and `Ajena` must not show up.
  EXPECT_NE(update->find(R"("subject":"Propia")"), std::string::npos) << *update;
  EXPECT_NE(update->find(R"("subject":"Con Bea")"), std::string::npos) << *update;
  EXPECT_EQ(update->find("Ajena"), std::string::npos) << *update;
  // The file is archived whole and unchanged under the store's account `a1`, even though one event
  // went to `bea`. Its name carries the host's clock: 2024-05-12T08:00:00 gives `20240512-080000`.
  EXPECT_EQ(slurp(data / "mail-archive" / "a1" / "outlook-calendario-20240512-080000.ics"), slurp(fixture));
  EXPECT_FALSE(fs::exists(data / "outlook-export"));

  // A meeting from the import rings like any other.
  EXPECT_EQ(host.exchange(".now 2024-05-13T08:50:00").back(), "ok");
  EXPECT_EQ(host.exchange(".session on").back(), "ok");
  // No tasks are passed, so the alarm below can't come from one.
  EXPECT_EQ(host.exchange(R"(update_reminders {"tasks":[],"settings":{"meetingAlertMinutes":15}})").back(), "ok null");
  const auto tick = host.exchange(".tick");
  // The prefix names no id, so an alarm for any meeting is enough.
  EXPECT_TRUE(has_line(tick, "event alarm:show ")) << ::testing::PrintToString(tick);
  EXPECT_EQ(host.exchange(".quit").back(), "ok");
}

}  // namespace
}  // namespace quorvel::outlook
