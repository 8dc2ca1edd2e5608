// The Outlook calendar import on the in-memory desktop with a real mail store on disk: stores
// matched to accounts, events given to the account that takes part, the answer's summaries, the
// archive copies, the refreshes, and every way the command fails.
#include "desktop/outlook/calendar_import.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "datetime/date_time.hpp"
#include "mail/store/mail_db.hpp"
#include "platform/fake/fake_platform.hpp"
#include "records/json.hpp"
#include "../support/temp_dir.hpp"

namespace quorvel::outlook {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the CRLF line ends, so an archive copy can be compared byte for byte. A file
// that cannot be opened gives an empty text.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Store names in these tests contain quotes and accents, which must be escaped before they go into
// the script's answer.
std::string json_quoted(std::string_view text) {
  std::string out;
  json::write_string(out, text);
  return out;
}

// END:VEVENT follows `extra` directly, so each line in it has to bring its own CRLF. The start is
// a Monday, which suits the BYDAY=MO series below.
std::string vevent(std::string_view uid, std::string_view extra) {
  return "BEGIN:VEVENT\r\nUID:" + std::string(uid) + "\r\nSUMMARY:Evento " + std::string(uid) +
         "\r\nDTSTART:20240513T090000\r\n" + std::string(extra) + "END:VEVENT\r\n";
}

// An empty list gives a valid calendar without events, which is not the same case as a missing
// file.
std::string calendar(std::initializer_list<std::string> events) {
  std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
  for (const auto& e : events) text += e;
  return text + "END:VCALENDAR\r\n";
}

MailAccount account(std::string id, std::string email) {
  MailAccount a;
  a.id = std::move(id);
  a.email = std::move(email);
  a.host = "imap.example.com";
  a.port = 993;
  // Taken from a.email, because the parameter was moved from above.
  a.username = a.email;
  return a;
}

// Its start is the one vevent writes, so a stored event and its imported copy differ in owner,
// subject and sequence.
MailEvent stored_event(std::string uid, std::string account_id, std::string subject, std::int64_t sequence) {
  MailEvent e;
  e.uid = std::move(uid);
  e.accountId = std::move(account_id);
  e.subject = std::move(subject);
  e.start = "2024-05-13T09:00";
  e.sequence = sequence;
  return e;
}

// Gives each test a fresh data folder, two accounts and a scripted PowerShell. A test puts files
// into the export folder, sets what the script prints and calls import. It then checks the answer,
// the database, the folders and the lines the fake platform recorded.
class CalendarImport : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.set_data_dir(data_);
    // The fixed clock decides the name of the archive copies: 2024-05-10T08:30:15 becomes
    // 20240510-083015.
    fake_.set_local_now(platform::LocalTime{std::chrono::milliseconds{*datetime::parse_date_time("2024-05-10T08:30:15")}});
    app_.mail.with([](desktop::MailState& s) {
      // One address has capitals, so the tests also cover matching without regard to case.
      s.accounts = {account("a1", "Ana@Example.com"), account("b1", "bea@example.com")};
    });
    // The scripted process writes no files, so the folder must exist before a test puts a calendar
    // into it. This creates data_ as well.
    fs::create_directories(folder_);
  }

  // The script's answer: the profile's addresses and one entry per (store, file name).
  void export_prints(std::string_view accounts_json,
                     std::initializer_list<std::pair<std::string, std::string>> calendars) {
    std::string out = R"({"accounts":)" + std::string(accounts_json) + R"(,"calendars":[)";
    bool first = true;
    for (const auto& [store, file] : calendars) {
      if (!first) out += ",";
      first = false;
      // A name that begins with a slash is passed on as it is, so a test can point outside the
      // export folder; other names are placed inside it.
      out += R"({"store":)" + json_quoted(store) + R"(,"path":)" + json_quoted(file.starts_with("/") ? file : (folder_ / file).string()) + "}";
    }
    // The four values are the printed text, the error text, the exit code and whether the process
    // ran into its time limit.
    prints({out + "]}", "", 0, false});
  }
  // With a start_error the process fails to start, and the output plays no part.
  void prints(platform::CapturedOutput output, std::optional<std::string> start_error = std::nullopt) {
    fake_.set_process_script("powershell", platform::fake::ProcessScript{std::move(start_error), std::move(output)});
  }
  void exported(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }

  // Returns the answer as JSON, so one comparison covers the fields, their order and their
  // escaping.
  Result<std::string> import() {
    auto summaries = import_outlook_calendars(app_);
    if (!summaries) return make_error(summaries.error());
    return outlook_import_summary_list_to_json(*summaries);
  }

  // Reads back from the database on disk, so it shows what the import really stored. A database
  // that cannot be opened or read gives an empty map.
  std::map<std::string, MailEvent> events() {
    std::map<std::string, MailEvent> by_key;
    auto db = mail::open_mail_db(data_);
    if (!db) return by_key;
    auto events = mail::load_events(*db);
    if (!events) return by_key;
    // The key is ready before e is moved from: std::move is just a cast, and the map builds its
    // entry after both arguments are evaluated.
    for (auto& e : *events) by_key.emplace(mail::event_storage_key(e), std::move(e));
    return by_key;
  }

  int count_lines(std::string_view prefix) const {
    int n = 0;
    for (const auto& line : fake_.lines()) n += line.starts_with(prefix);
    return n;
  }

  // The order of these members matters: the paths derive from dir_, and app_ is built on fake_.
  // Destruction runs backwards, so the folder is removed after the app and the platform are gone.
  testing::TempDir dir_{"quorvel-outlook-import"};
  fs::path data_ = dir_.path() / "data";
  fs::path folder_ = data_ / "outlook-export";
  platform::fake::FakePlatform fake_;
  desktop::App app_{fake_};
};

TEST_F(CalendarImport, EventsGoToTheAccountsThatTakePartInThem) {
  {
    // The inner block closes this database before the import opens its own.
    auto db = mail::open_mail_db(data_);
    ASSERT_TRUE(db.ok()) << db.error();
    // Stored for a1 beforehand. The import finds an attendee without an account for it, so the
    // event must be gone afterwards.
    ASSERT_TRUE(mail::upsert_event(*db, stored_event("left", "a1", "Antes", 0)).ok());
    // Has a higher sequence than the exported copy and another owner, so the import must change
    // the owner and keep the rest.
    ASSERT_TRUE(mail::upsert_event(*db, stored_event("newer", "b1", "Guardada", 5)).ok());
  }
  const std::string ana = calendar({
      vevent("own", "RRULE:FREQ=WEEKLY;BYDAY=MO\r\n"),
      vevent("mine", "ORGANIZER:mailto:x@else.org\r\nATTENDEE;PARTSTAT=ACCEPTED:mailto:ANA@example.com\r\n"),
      vevent("theirs", "ATTENDEE:mailto:x@else.org\r\nATTENDEE:mailto:bea@example.com\r\n"),
      vevent("theirs2", "ORGANIZER:mailto:Bea@Example.com\r\n"),
      vevent("left", "ATTENDEE:mailto:perfil@outlook.es\r\n"),
      vevent("newer", "SEQUENCE:2\r\nATTENDEE:mailto:ana@example.com\r\n"),
  });
  exported("calendario-1.ics", ana);
  exported("calendario-5.ics", calendar({}));
  // Files 2, 3 and 4 do not exist, and the import still succeeds. The first two stores match no
  // account, and the fourth names the account that the first calendar already covered, so it has
  // no entry in the answer.
  export_prints(R"(["Ana@Example.com","Perfil@Outlook.es"])", {{"Ana Gil (Ana@Example.com)", "calendario-1.ics"},
                                                               {"Buzón compartido", "calendario-2.ics"},
                                                               {"otra@nowhere.org", "calendario-3.ics"},
                                                               {"\"ANA@example.com\"", "calendario-4.ics"},
                                                               {"Bea <bea@example.com>", "calendario-5.ics"}});

  const auto reply = import();
  ASSERT_TRUE(reply.ok()) << reply.error();
  // The five events are own, mine, theirs, theirs2 and newer. The two reassigned ones are among
  // them, while "left" is counted in leftOut alone. Addresses come back in lower case.
  EXPECT_EQ(*reply,
            R"j([{"store":"Ana Gil (Ana@Example.com)","accountEmail":"ana@example.com","events":5,"series":1,)j"
            R"j("ownAppointments":1,"reassigned":[{"email":"bea@example.com","count":2}],)j"
            R"j("leftOut":[{"email":"perfil@outlook.es","count":1}],"skipped":""},)j"
            R"j({"store":"Buzón compartido","accountEmail":"","events":0,"series":0,"ownAppointments":0,)j"
            R"j("reassigned":[],"leftOut":[],"skipped":"No se reconoce el correo de este calendario"},)j"
            R"j({"store":"otra@nowhere.org","accountEmail":"otra@nowhere.org","events":0,"series":0,"ownAppointments":0,)j"
            R"j("reassigned":[],"leftOut":[],"skipped":"Añade primero la cuenta otra@nowhere.org en la app"},)j"
            R"j({"store":"Bea <bea@example.com>","accountEmail":"bea@example.com","events":0,"series":0,)j"
            R"j("ownAppointments":0,"reassigned":[],"leftOut":[],"skipped":""}])j");

  const auto stored = events();
  std::map<std::string, std::string> owners;
  for (const auto& [key, e] : stored) owners[key] = e.accountId;
  // "left|" is missing, although it was in the database before the import.
  EXPECT_EQ(owners, (std::map<std::string, std::string>{
                        {"own|", "a1"}, {"mine|", "a1"}, {"theirs|", "b1"}, {"theirs2|", "b1"}, {"newer|", "a1"}}));
  EXPECT_EQ(stored.at("newer|").subject, "Guardada");  // the higher stored sequence keeps its data
  EXPECT_EQ(stored.at("newer|").sequence, 5);
  EXPECT_TRUE(stored.at("own|").recurrence.has_value());

  // The copy is the whole exported text, including the events that went to another account or to
  // none.
  EXPECT_EQ(slurp(data_ / "mail-archive" / "a1" / "outlook-calendario-20240510-083015.ics"), ana);
  // A calendar without events is archived too.
  EXPECT_TRUE(fs::exists(data_ / "mail-archive" / "b1" / "outlook-calendario-20240510-083015.ics"));
  EXPECT_FALSE(fs::exists(folder_));
  // One refresh for the whole import, not one per calendar.
  EXPECT_EQ(count_lines("event meetings:update "), 1);
  const auto lines = fake_.lines();
  ASSERT_FALSE(lines.empty());
  // The account list is announced last, with the address as the account has it and not in lower
  // case.
  EXPECT_TRUE(lines.back().starts_with(R"(event mail:updated [{"id":"a1","email":"Ana@Example.com")")) << lines.back();
}

TEST_F(CalendarImport, NoCalendarAtAllStillRefreshesEverything) {
  export_prints("[]", {});
  // An empty list of calendars is a success, so the export folder goes and both refreshes are
  // sent.
  EXPECT_EQ(import().value(), "[]");
  EXPECT_EQ(count_lines("event meetings:update "), 1);
  EXPECT_EQ(count_lines("event mail:updated "), 1);
  EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(CalendarImport, FailuresAnswerTheirTextAndLeaveTheExportFolder) {
  // Longer than the 300 characters the message keeps; the rest becomes an ellipsis.
  const std::string long_error(400, 'e');
  // The cases show the order of the checks: a failed start comes first, then the NO_OUTLOOK
  // marker, which counts even inside valid JSON, then the parsing. The message quotes the printed
  // text, or the error text if nothing but white space was printed, or nothing when both are
  // empty.
  const struct {
    const char* what;
    platform::CapturedOutput output;
    std::optional<std::string> start_error;
    std::string text;
  } cases[] = {
      {"no PowerShell", {}, "powershell: No such file or directory",
       "No se pudo ejecutar PowerShell (powershell: No such file or directory)"},
      {"no Outlook", {"NO_OUTLOOK\r\n", "", 0, false}, std::nullopt, "Outlook clásico no está disponible en esta PC"},
      {"the marker anywhere", {R"({"accounts":[],"calendars":[{"store":"NO_OUTLOOK@x.es","path":"p"}]})", "", 0, false},
       std::nullopt, "Outlook clásico no está disponible en esta PC"},
      {"broken JSON", {R"({"accounts":[)", "", 0, false}, std::nullopt,
       R"(Outlook no devolvió los calendarios ({"accounts":[))"},
      {"a calendar without a path", {R"({"calendars":[{"store":"s"}]})", "", 0, false}, std::nullopt,
       R"(Outlook no devolvió los calendarios ({"calendars":[{"store":"s"}]}))"},
      {"only an error", {" \n", long_error + "\n", 1, false}, std::nullopt,
       "Outlook no devolvió los calendarios (" + std::string(300, 'e') + "…)"},
      {"killed at its time limit", {"", "", 137, true}, std::nullopt, "Outlook no devolvió los calendarios ()"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, the count of event lines would include those of earlier cases.
    fake_.clear_lines();
    prints(c.output, c.start_error);
    const auto reply = import();
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), c.text);
    // The folder stays after a failure, unlike after a success, and nothing is announced.
    EXPECT_TRUE(fs::is_directory(folder_));
    EXPECT_EQ(count_lines("event "), 0);
  }
}

TEST_F(CalendarImport, OnlyRegularFilesDirectlyInTheExportFolderAreRead) {
  // A valid calendar, so it is its place and not its content that gets it refused.
  const fs::path outside = dir_.path() / "secreto.ics";
  std::ofstream(outside) << calendar({vevent("s", "")});
  // The link lies directly in the folder and passes the check of its place. It fails at opening,
  // with the system's text for a link that is not followed.
  fs::create_symlink(outside, folder_ / "enlace.ics");
  fs::create_directories(folder_ / "sub");
  std::ofstream(folder_ / "sub" / "calendario-1.ics") << calendar({vevent("s", "")});
  // These two bytes cannot occur in UTF-8.
  exported("binario.ics", "\xFF\xFE");

  // The path with ".." names no existing file, yet the answer speaks of the folder, so the place
  // is checked before the file is opened.
  const struct {
    std::string path;
    std::string text;
  } cases[] = {
      {outside.string(), "No se pudo leer la exportación (" + outside.string() + ": no está en la carpeta de la exportación)"},
      {(folder_ / ".." / "secreto.ics").string(),
       "No se pudo leer la exportación (" + (folder_ / ".." / "secreto.ics").string() +
           ": no está en la carpeta de la exportación)"},
      {(folder_ / "sub" / "calendario-1.ics").string(),
       "No se pudo leer la exportación (" + (folder_ / "sub" / "calendario-1.ics").string() +
           ": no está en la carpeta de la exportación)"},
      {(folder_ / "enlace.ics").string(), "No se pudo leer la exportación (Too many levels of symbolic links)"},
      {(folder_ / "sub").string(), "No se pudo leer la exportación (" + (folder_ / "sub").string() + ": no es un archivo)"},
      {(folder_ / "falta.ics").string(), "No se pudo leer la exportación (No such file or directory)"},
      {(folder_ / "binario.ics").string(), "No se pudo leer la exportación (el archivo no es texto UTF-8)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The store matches a known account; otherwise the calendar would be skipped and its path left
    // unread.
    export_prints("[]", {{"ana@example.com", c.path}});
    const auto reply = import();
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), c.text);
  }
  EXPECT_TRUE(events().empty());
}

TEST_F(CalendarImport, CalendarsBeforeAFailureStayStored) {
  exported("calendario-1.ics", calendar({vevent("bea1", "")}));
  // The order matters: the first calendar is read and stored before the missing second file stops
  // the import.
  export_prints("[]", {{"bea@example.com", "calendario-1.ics"}, {"ana@example.com", "calendario-2.ics"}});
  const auto reply = import();
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "No se pudo leer la exportación (No such file or directory)");
  // There is no rollback: the event stays, as does the exported file, but no refresh is sent.
  EXPECT_EQ(events().count("bea1|"), 1u);
  EXPECT_TRUE(fs::exists(folder_ / "calendario-1.ics"));
  EXPECT_EQ(count_lines("event "), 0);
}

TEST_F(CalendarImport, OneImportAtATimeAndOnlyWithADataFolder) {
  export_prints("[]", {});
  // Set by hand to stand for an import that is still running.
  app_.reminder.with([](desktop::ReminderState& s) { s.outlook_import_running = true; });
  EXPECT_EQ(import().error(), "Ya hay una importación de Outlook en curso");
  // The refusal comes before the script is started, so a second Outlook export does not begin.
  EXPECT_TRUE(fake_.spawned().empty());
  // Cleared again, or the next call would stop at the same check and not reach the one for the
  // data folder.
  app_.reminder.with([](desktop::ReminderState& s) { s.outlook_import_running = false; });

  fake_.set_data_dir(std::nullopt);
  EXPECT_EQ(import().error(), "Sin carpeta de datos");
  EXPECT_TRUE(fake_.spawned().empty());
}

}  // namespace
}  // namespace quorvel::outlook
