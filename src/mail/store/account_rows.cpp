/*
 * Counts, lists and removes the rows that mail.db keeps for an account, a folder or a message,
 * with SQL on a connection the caller passes in. Two private helpers run the statements that yield
 * one number or a list of texts, and pass SQLite's error on. Files are not touched here: raw paths
 * are only handed back. So account_only_copies has to run before delete_account_rows, because
 * afterwards no row is left to name the copies.
 */
#include "mail/store/account_rows.hpp"

#include <string_view>

namespace quorvel::mail {
namespace {

Result<std::int64_t> count_of(sqlite::Connection& db, std::string_view sql, const std::string& account) {
  auto st = db.prepare(sql, account);
  if (!st) return st;
  auto row = st->step();
  if (!row) return row;
  if (!*row) return std::int64_t{0};
  return st->column_int64(0);
}

// The texts of the first column of every row the statement gives (NULLs passed over), or the
// failure of its preparation or of a step.
Result<std::vector<std::string>> first_column_texts(Result<sqlite::Statement> st) {
  if (!st) return st;
  std::vector<std::string> out;
  for (;;) {
    auto row = st->step();
    if (!row) return row;
    if (!*row) return out;
    if (auto text = st->column_text(0)) out.push_back(std::move(*text));
  }
}

}  // namespace

Result<AccountCounts> account_counts(sqlite::Connection& db, const std::string& account) {
  auto messages = count_of(db, "SELECT COUNT(*) FROM messages WHERE account_id = ?1", account);
  if (!messages) return messages;
  // Events are keyed by uid and recurrenceId, so a series with two changed occurrences can take
  // three rows; DISTINCT counts it as one meeting.
  auto meetings = count_of(db, "SELECT COUNT(DISTINCT uid) FROM events WHERE account_id = ?1", account);
  if (!meetings) return meetings;
  auto folders = count_of(db, "SELECT COUNT(*) FROM folders WHERE account_id = ?1", account);
  if (!folders) return folders;
  return AccountCounts{*messages, *meetings, *folders};
}

Result<std::vector<std::string>> account_only_copies(sqlite::Connection& db, const std::string& account) {
  // A NULL in the list would make NOT IN reject every row; the schema rules that out by declaring
  // raw_path NOT NULL. If this account names x and y and another names y, the result is x.
  return first_column_texts(db.prepare(
      "SELECT DISTINCT raw_path FROM messages WHERE account_id = ?1 AND raw_path <> ''\n"
      "AND raw_path NOT IN (SELECT raw_path FROM messages WHERE account_id <> ?1)",
      account));
}

Result<std::vector<std::string>> stored_folders(sqlite::Connection& db, const std::string& account) {
  return first_column_texts(db.prepare(
      "SELECT folder FROM messages WHERE account_id = ?1 UNION SELECT folder FROM folders WHERE account_id = ?1",
      account));
}

Result<std::vector<std::string>> delete_folder_rows(sqlite::Connection& db, const std::string& account,
                                                    const std::string& folder) {
  // The write lock is taken before the paths are read, so no other connection can add a row
  // between the SELECT and the DELETE and have its copy missing from the result.
  auto transaction = sqlite::Transaction::begin_immediate(db);
  if (!transaction) return transaction;
  auto copies = first_column_texts(
      db.prepare("SELECT raw_path FROM messages WHERE account_id = ?1 AND folder = ?2 AND raw_path <> ''", account, folder));
  if (!copies) return copies;
  for (const char* table : {"messages", "folders"}) {
    auto st = db.prepare(std::string("DELETE FROM ") + table + " WHERE account_id = ?1 AND folder = ?2", account, folder);
    if (!st) return st;
    if (auto deleted = st->run(); !deleted) return deleted;
  }
  if (auto committed = transaction->commit(); !committed) return committed;
  return copies;
}

Result<void> delete_account_rows(sqlite::Connection& db, const std::string& account) {
  Result<void> first;
  for (const char* table : {"messages", "events", "folders", "responses"}) {
    auto st = db.prepare(std::string("DELETE FROM ") + table + " WHERE account_id = ?1", account);
    Result<void> deleted = st;
    if (st) deleted = st->run();
    // No transaction is opened here, so after a failure the tables already emptied stay so, unless
    // the caller has one open and rolls it back.
    if (!deleted && first) first = deleted;
  }
  return first;
}

Result<std::optional<std::string>> message_raw_path(sqlite::Connection& db, const std::string& id) {
  auto st = db.prepare("SELECT raw_path FROM messages WHERE id = ?1", id);
  if (!st) return st;
  auto row = st->step();
  if (!row) return row;
  if (!*row) return std::optional<std::string>{};
  return std::optional<std::string>(st->column_text(0).value_or(""));
}

}  // namespace quorvel::mail
