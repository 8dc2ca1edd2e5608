#pragma once
// The mail store: one SQLite file, mail.db, in the application data folder, opened for each operation.
// Holds messages, calendar events, per-folder synchronisation state and the user's own replies.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mail/store/sqlite.hpp"
#include "records/records.hpp"
#include "records/result.hpp"

namespace quorvel::mail {

// The schema batch run on every open; every statement uses IF NOT EXISTS.
extern const std::string_view kMailSchema;

constexpr int kMailBusyTimeoutMs = 15'000;

// (uid, account id) pairs.
using DeclinedSet = std::set<std::pair<std::string, std::string>>;

// Opens data_folder/mail.db read-write (created when missing), in WAL mode with a 15 s busy time-out
// and the schema in place, and the search index (made and filled the first time, see
// search_index.hpp). Fails with "Sin carpeta de datos" without a folder, with "No se pudo abrir el
// archivo de correo (<cause>)" when the file cannot be opened, and with SQLite's own text when the
// schema cannot be created.
Result<sqlite::Connection> open_mail_db(const std::optional<std::filesystem::path>& data_folder);

// The events-table key of an event: uid, "|", recurrenceId.
std::string event_storage_key(const MailEvent& event);

// Inserts or replaces the event under its key; the rows changed, or SQLite's error.
Result<std::int64_t> upsert_event(sqlite::Connection& db, const MailEvent& event);
// Deletes the event stored under `key` when `account_id` owns it; the rows deleted, or SQLite's error.
Result<std::int64_t> delete_account_event(sqlite::Connection& db, std::string_view key, std::string_view account_id);
// The event stored under `key`; none when missing, on an SQL error or when its data cannot be read.
std::optional<MailEvent> load_event(sqlite::Connection& db, std::string_view key);
// Every stored event that can be read, in the table's order (a row whose data is no event is passed
// over); SQLite's error when the table cannot be read through.
Result<std::vector<MailEvent>> load_events(sqlite::Connection& db);
// The (uid, account id) pairs whose stored reply is "DECLINED"; SQLite's error when they cannot be read.
Result<DeclinedSet> declined_set(sqlite::Connection& db);

}  // namespace quorvel::mail
