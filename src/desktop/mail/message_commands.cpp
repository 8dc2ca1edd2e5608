/*
 * Answers the mail panel's reading commands from the mail database and the folder of raw copies.
 * Handlers that take text check its length first, so an overlong argument is refused before the
 * database is opened. A failed step ends the command with its error; success becomes JSON text, or
 * null once an original has been opened. Configured accounts come from the shared mail state as a
 * copy, so database and folder work runs outside that state's lock.
 */
#include "desktop/mail/message_commands.hpp"

#include "desktop/mail/argument_bounds.hpp"
#include "desktop/meetings/cloud_events.hpp"
#include "mail/data_folder.hpp"
#include "mail/store/queries.hpp"
#include "mail/store/account_rows.hpp"
#include "mail/store/mail_db.hpp"
#include "records/json.hpp"
#include "records/records_json.hpp"

namespace quorvel::mail_shell {
namespace {

using desktop::App;
namespace fs = std::filesystem;

// The copy is made inside the state's lock, so callers can loop over it while a synchronisation
// changes the live list.
std::vector<MailAccount> accounts_copy(App& app) {
  return app.mail.with([](desktop::MailState& s) { return s.accounts; });
}

}  // namespace

std::uint64_t dir_size(const fs::path& folder) {
  std::uint64_t total = 0;
  std::error_code ec;
  // With the error code, a folder that cannot be opened is reported here instead of throwing, so
  // an account with no folder yet counts as 0 bytes.
  fs::directory_iterator it(folder, ec);
  if (ec) return 0;
  for (const auto& entry : it) {
    std::error_code e;
    // symlink_status does not follow links: a link to a folder is not walked, so a link pointing
    // back to a parent cannot cause endless recursion.
    const auto status = entry.symlink_status(e);
    if (e) continue;
    if (fs::is_directory(status)) {
      total += dir_size(entry.path());
    } else if (fs::is_symlink(status)) {
      total += entry.path().string().size();  // the link itself, as the listing reports it
    } else {
      const auto size = entry.file_size(e);
      if (!e) total += size;
    }
  }
  return total;
}

Result<MailStats> account_stats(sqlite::Connection& db, const std::optional<fs::path>& archive_root,
                                const MailAccount& account, const std::vector<std::string>& account_ids) {
  MailStats s;
  s.accountId = account.id;
  const auto counts = mail::account_counts(db, account.id);
  if (!counts) return counts;
  s.messages = counts->messages;
  s.meetings = counts->meetings;
  s.folders = counts->folders;
  if (archive_root) {
    s.archiveBytes = dir_size(*archive_root / mail::archive_component(account.id));
    if (const auto earlier = mail::earlier_account_component(account.id, account_ids)) {
      s.archiveBytes += dir_size(*archive_root / *earlier);
    }
  }
  return s;
}

Result<fs::path> archived_copy(const fs::path& data, const std::string& raw_path) {
  std::error_code ec;
  // canonical needs an existing path and resolves links and "..", so the checks below judge the
  // real file, not the spelling that was stored.
  const fs::path real = fs::canonical(raw_path, ec);
  if (ec) return make_error(ec.message());
  if (!fs::is_regular_file(real, ec) || real.extension() != ".eml") return make_error("no es una copia de correo");
  const fs::path root = fs::canonical(mail::mail_archive_root(data), ec);
  if (ec) return make_error(ec.message());
  // Paths are compared component by component: for a root /d/mail-archive, the file
  // /d/mail-archive-old/x.eml stops at the second name and is refused, though a plain text prefix
  // would match. Both sides must be canonical, or a link in the data folder's path would make them
  // differ.
  const auto [r, p] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  if (r != root.end()) return make_error("está fuera del archivo de correo");
  return real;
}

Result<void> mail_open_original(App& app, const std::string& id) {
  const auto data = mail::data_folder(app.platform);
  auto db = mail::open_mail_db(data);
  if (!db) return db;
  const auto stored = mail::message_raw_path(*db, id);
  if (!stored) return stored;
  // A failed read has already returned above; an empty optional here means that no message was
  // found for the id.
  if (!*stored) return make_error("Correo no encontrado");
  const std::string& raw_path = **stored;
  std::error_code ec;
  if (raw_path.empty() || !fs::exists(raw_path, ec)) return make_error("Este correo no tiene copia íntegra guardada");
  // Only a copy of our own archive is handed to the opener.
  const auto copy = archived_copy(*data, raw_path);
  if (!copy) return make_error("No se pudo abrir el correo original (" + copy.error() + ")");
  // The resolved path is opened rather than the stored one, so the opener gets the same path that
  // was checked.
  auto opened = app.platform.open_file(*copy);
  if (!opened) return make_error("No se pudo abrir el correo original: " + opened.error() + ".");
  return {};
}

void register_message_commands(App& app) {
  namespace cmd = desktop::cmd;
  using desktop::Outcome;
  auto& d = app.dispatcher;
  d.on<cmd::MailMessages>([](App& a, cmd::MailMessages c) -> Outcome {
    if (auto refused = oversized_search(c.query)) return make_error(*refused);
    // An absent filter is measured as empty text and passes. The value_or temporaries live until
    // the call has returned, so the views stay valid while they are read.
    if (auto refused = oversized_text({{"accountId", c.accountId.value_or("")}, {"folder", c.folder.value_or("")}})) {
      return make_error(*refused);
    }
    auto db = mail::open_mail_db(mail::data_folder(a.platform));
    if (!db) return db;
    auto list = mail::query_messages(*db, {c.accountId, c.folder, c.query, c.limit, c.offset});
    if (!list) return list;
    return mail_message_list_to_json(*list);
  });
  d.on<cmd::GetMailMessage>([](App& a, cmd::GetMailMessage c) -> Outcome {
    if (auto refused = oversized_text({{"id", c.id}, {"messageId", c.messageId.value_or("")}})) return make_error(*refused);
    auto db = mail::open_mail_db(mail::data_folder(a.platform));
    if (!db) return db;
    auto found = mail::query_message(*db, c.id, c.messageId);
    if (!found) return found;
    return mail_message_to_json(*found);
  });
  d.on<cmd::MailFolders>([](App& a, cmd::MailFolders) -> Outcome {
    auto db = mail::open_mail_db(mail::data_folder(a.platform));
    if (!db) return db;
    auto names = mail::query_folders(*db);
    if (!names) return names;
    std::string out = "[";
    for (const auto& n : *names) {
      // Only the opening bracket is present before the first name, so size 1 means no comma yet;
      // an empty list gives "[]".
      if (out.size() > 1) out += ',';
      json::write_string(out, n);
    }
    return out + "]";
  });
  d.on<cmd::GetMailStats>([](App& a, cmd::GetMailStats) -> Outcome {
    const auto data = mail::data_folder(a.platform);
    auto db = mail::open_mail_db(data);
    if (!db) return db;
    std::optional<fs::path> root;
    if (data) root = mail::mail_archive_root(*data);
    const auto accounts = accounts_copy(a);
    // The ids are gathered before any figures are computed, because each account's earlier folder
    // has to be checked against the whole list.
    std::vector<std::string> ids;
    for (const auto& account : accounts) ids.push_back(account.id);
    std::vector<MailStats> stats;
    for (const auto& account : accounts) {
      auto figures = account_stats(*db, root, account, ids);
      // One account's failure fails the whole reply, so the page does not get a partial list.
      if (!figures) return figures;
      stats.push_back(std::move(*figures));
    }
    return mail_stats_list_to_json(stats);
  });
  d.on<cmd::MailOpenOriginal>([](App& a, cmd::MailOpenOriginal c) -> Outcome {
    if (auto refused = oversized_text({{"id", c.id}})) return make_error(*refused);
    auto opened = mail_open_original(a, c.id);
    if (!opened) return opened;
    return desktop::reply::null();
  });
  d.on<cmd::MailExportEvents>([](App& a, cmd::MailExportEvents) -> Outcome {
    auto db = mail::open_mail_db(mail::data_folder(a.platform));
    if (!db) return db;
    meetings::AccountsById by_id;
    for (auto& account : accounts_copy(a)) by_id[account.id] = account;
    const auto declined = mail::declined_set(*db);
    if (!declined) return declined;
    const auto events = mail::load_events(*db);
    if (!events) return events;
    std::string out = "[";
    for (const auto& event : *events) {
      // An event with nothing to export is skipped before its comma is written, so the array stays
      // valid JSON.
      if (auto cloud = meetings::events_for_export(event, by_id, *declined)) {
        if (out.size() > 1) out += ',';
        cloud_event_to_json(out, *cloud);
      }
    }
    return out + "]";
  });
}

}  // namespace quorvel::mail_shell
