/*
 * Imports the calendars of classic Outlook into the mail store. A PowerShell script exports them
 * to a folder and prints JSON that names the files; each calendar is matched to a configured
 * account by e-mail address, read, parsed and stored in a transaction of its own. Afterwards the
 * meeting list is recomputed and the windows are told. An error in reading or storing one calendar
 * ends the import, but the calendars before it are already committed.
 */
#include "desktop/outlook/calendar_import.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "datetime/date_time.hpp"
#include "desktop/events.hpp"
#include "ical/parser.hpp"
#include "desktop/outlook/import_rules.hpp"
#include "desktop/outlook/powershell.hpp"
#include "desktop/outlook/run_turn.hpp"
#include "desktop/outlook/scripts.hpp"
#include "desktop/meetings/meetings_service.hpp"
#include "mail/data_folder.hpp"
#include "mail/file_io.hpp"
#include "mail/store/mail_db.hpp"
#include "records/records_json.hpp"
#include "text/text.hpp"

namespace quorvel::outlook {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAlreadyRunning = "Ya hay una importación de Outlook en curso";

std::string unreadable_file(std::string_view cause) {
  return "No se pudo leer la exportación (" + std::string(cause) + ")";
}

std::vector<MailAccount> copy_accounts(desktop::App& app) {
  return app.mail.with([](desktop::MailState& s) { return s.accounts; });
}

// "%Y%m%d-%H%M%S" of the local time now.
std::string local_stamp(platform::Platform& platform) {
  return datetime::format_file_stamp(platform.local_now().time_since_epoch().count());
}

// One calendar's events into the store, in one transaction; the database's text on failure.
Result<void> store_calendar_events(sqlite::Connection& db, const std::string& text, const MailAccount& store,
                                   const std::vector<MailAccount>& accounts, const KnownAddresses& known,
                                   OutlookImportSummary& summary) {
  EmailCounts reassigned;
  EmailCounts left_out;
  auto transaction = sqlite::Transaction::begin(db);
  if (!transaction) return transaction;
  for (MailEvent& event : ical::parse_ics(text, store.id)) {
    const Owner owner = choose_owner(event, store, accounts, known);
    // Taken while the event is still whole: it is moved from further down, where the key is still
    // needed to load the stored version.
    const std::string key = mail::event_storage_key(event);
    switch (owner.kind) {
      case Owner::Kind::LeftOut:
        // An event left out is also deleted from this account, in case the store already holds it
        // there. The `continue` skips the counting below, so 10 parsed events with 2 left out give
        // summary.events 8.
        ++left_out[owner.counted];
        if (auto deleted = mail::delete_account_event(db, key, store.id); !deleted) return deleted;
        continue;
      case Owner::Kind::OwnAppointment:
        ++summary.ownAppointments;
        break;
      case Owner::Kind::Reassigned:
        ++reassigned[owner.counted];
        break;
      case Owner::Kind::Store:
        break;
    }
    ++summary.events;
    if (event.recurrence) ++summary.series;
    // When version_to_store gives nothing, no row is written, yet the event has already been
    // counted.
    if (auto version = version_to_store(std::move(event), mail::load_event(db, key), owner.account->id)) {
      if (auto stored = mail::upsert_event(db, *version); !stored) return stored;
    }
  }
  if (auto committed = transaction->commit(); !committed) return committed;
  // The address counts reach the summary only once the commit has succeeded.
  summary.reassigned = sorted_email_counts(reassigned);
  summary.leftOut = sorted_email_counts(left_out);
  return {};
}

}  // namespace

fs::path export_folder(const fs::path& data) { return data / "outlook-export"; }

Result<std::string> read_exported_calendar(const fs::path& folder, const std::string& path) {
  const fs::path file(path);
  // The file must lie directly in the export folder: with folder /d/outlook-export,
  // /d/outlook-export/a.ics passes and /d/outlook-export/sub/a.ics does not. The names "." and
  // ".." need their own test because their parent is the folder itself. The comparison is of path
  // text alone, so `folder` must be written in the same form as the script's paths.
  if (file.parent_path().lexically_normal() != folder.lexically_normal() || !file.has_filename() ||
      file.filename() == "." || file.filename() == "..")
    return make_error(unreadable_file(path + ": no está en la carpeta de la exportación"));
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, and
  // O_NONBLOCK keeps it from waiting for a writer if the path is a FIFO. The kind of file is then
  // checked on the open descriptor, so the check and the reads concern the same file.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return make_error(unreadable_file(std::strerror(errno)));
  struct stat info {};
  std::string text;
  // Keeps the error past ::close, which may change errno.
  int failure = 0;
  if (::fstat(fd, &info) != 0) {
    failure = errno;
  } else if (!S_ISREG(info.st_mode)) {
    failure = EINVAL;
  } else {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      // A read interrupted by a signal is repeated; 0 bytes mean the end of the file. After any
      // other error the text gathered so far is dropped.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failure = errno;
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (failure == EINVAL) return make_error(unreadable_file(path + ": no es un archivo"));
  if (failure != 0) return make_error(unreadable_file(std::strerror(failure)));
  // Checked on the whole text, since a character of several bytes can be split between two 64 KiB
  // reads.
  if (!text::is_valid_utf8(text)) return make_error(unreadable_file("el archivo no es texto UTF-8"));
  return text;
}

Result<std::vector<OutlookImportSummary>> import_outlook_calendars(desktop::App& app) {
  const auto data = mail::data_folder(app.platform);
  if (!data) return make_error(std::string(mail::kNoDataFolder));
  // Taken before the folder is touched, so a second import is turned away before it can write into
  // the export of the one running.
  const RunTurn turn(app, &desktop::ReminderState::outlook_import_running);
  if (!turn.taken()) return make_error(std::string(kAlreadyRunning));

  std::error_code ec;
  // The script and read_exported_calendar get this same absolute, normalized folder, which the
  // comparison of parent folders there relies on.
  const fs::path folder = fs::absolute(export_folder(*data), ec).lexically_normal();
  fs::create_directories(folder, ec);

  auto run = run_powershell(app.platform, calendars_command(folder.string()));
  if (!run) return make_error("No se pudo ejecutar PowerShell (" + run.error() + ")");
  // Looked for before the JSON is parsed, so that a missing Outlook gets its own message and not
  // the one for an unreadable export.
  if (run->out.find(kNoOutlookMarker) != std::string::npos)
    return make_error("Outlook clásico no está disponible en esta PC");
  auto exported = outlook_export_from_json(run->out);
  if (!exported) return make_error(unreadable_export_text(run->out, run->err));

  // One copy serves the whole loop, so accounts changed during the import do not alter how later
  // calendars are matched.
  const std::vector<MailAccount> accounts = copy_accounts(app);
  KnownAddresses known;
  collect_known_addresses(exported->accounts, accounts, known);
  auto db = mail::open_mail_db(data);
  if (!db) return db;
  const std::string stamp = local_stamp(app.platform);

  std::vector<OutlookImportSummary> summaries;
  std::set<std::string> processed;
  for (const ExportedCalendar& calendar : exported->calendars) {
    OutlookImportSummary summary;
    summary.store = calendar.store;
    summary.accountEmail = store_email(calendar.store);
    const MailAccount* account =
        summary.accountEmail.empty() ? nullptr : account_for_email(accounts, summary.accountEmail);
    // A calendar without a matching account is still reported, with the reason it was skipped, and
    // does not stop the others.
    if (account == nullptr) {
      summary.skipped = unmatched_store_reason(summary.accountEmail);
      summaries.push_back(std::move(summary));
      continue;
    }
    // Only the first calendar of each address is imported; a later one adds no summary. Unmatched
    // calendars never get here, so each of those is listed.
    if (!processed.insert(summary.accountEmail).second) continue;
    auto text = read_exported_calendar(folder, calendar.path);
    if (!text) return text;
    if (auto stored = store_calendar_events(*db, *text, *account, accounts, known, summary); !stored)
      return stored;
    const fs::path archive = mail::account_archive_folder(*data, account->id);
    const std::string copy = "outlook-calendario-" + stamp + ".ics";
    mail::create_private_folders(archive);
    // The copy is kept for the user's reference only: the events are stored whether or not it is written.
    ignore_outcome(mail::replace_file(archive / copy, archive / (copy + ".tmp"), *text));
    summaries.push_back(std::move(summary));
  }

  // The export is removed once every calendar has been handled; a failure to remove it does not
  // fail the import.
  fs::remove_all(folder, ec);
  // Must come before refresh_meetings, which would otherwise find a list already computed today
  // and send it without the imported events.
  meetings::refresh_mail_meetings(app);
  meetings::refresh_meetings(app);
  // The accounts are copied afresh, so the windows get them as they are now and not as they were
  // when the loop began.
  desktop::events::emit(app.platform, desktop::events::kMailUpdated, mail_account_list_to_json(copy_accounts(app)));
  return summaries;
}

void install_calendar_import(desktop::App& app) {
  app.dispatcher.on<desktop::cmd::MailImportOutlook>(
      [](desktop::App& a, desktop::cmd::MailImportOutlook) -> desktop::Outcome {
        // Runs the whole import within the command; the caller gets either the summaries as JSON
        // or the error text.
        auto summaries = import_outlook_calendars(a);
        if (!summaries) return summaries;
        return outlook_import_summary_list_to_json(*summaries);
      });
}

}  // namespace quorvel::outlook
