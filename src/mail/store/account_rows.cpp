#include "mail/store/account_rows.hpp"

#include <string_view>

namespace quorvel::mail {
namespace {

std::int64_t count_of(sqlite::Connection& db, std::string_view sql, const std::string& account) {
  auto st = db.prepare(sql, account);
  if (!st) return 0;
  auto row = st->step();
  if (!row || !*row) return 0;
  return st->column_int64(0);
}

}  // namespace

AccountCounts account_counts(sqlite::Connection& db, const std::string& account) {
  AccountCounts counts;
  counts.messages = count_of(db, "SELECT COUNT(*) FROM messages WHERE account_id = ?1", account);
  counts.meetings = count_of(db, "SELECT COUNT(DISTINCT uid) FROM events WHERE account_id = ?1", account);
  counts.folders = count_of(db, "SELECT COUNT(*) FROM folders WHERE account_id = ?1", account);
  return counts;
}

std::vector<std::string> account_only_copies(sqlite::Connection& db, const std::string& account) {
  std::vector<std::string> out;
  auto st = db.prepare(
      "SELECT DISTINCT raw_path FROM messages WHERE account_id = ?1 AND raw_path <> ''\n"
      "AND raw_path NOT IN (SELECT raw_path FROM messages WHERE account_id <> ?1)",
      account);
  if (!st) return out;
  while (auto row = st->step()) {
    if (!*row) break;
    if (auto path = st->column_text(0)) out.push_back(std::move(*path));
  }
  return out;
}

Result<void> delete_account_rows(sqlite::Connection& db, const std::string& account) {
  Result<void> first;
  for (const char* table : {"messages", "events", "folders", "responses"}) {
    auto st = db.prepare(std::string("DELETE FROM ") + table + " WHERE account_id = ?1", account);
    Result<void> deleted = st;
    if (st) deleted = st->run();
    if (!deleted && first) first = deleted;
  }
  return first;
}

std::optional<std::string> message_raw_path(sqlite::Connection& db, const std::string& id) {
  auto st = db.prepare("SELECT raw_path FROM messages WHERE id = ?1", id);
  if (!st) return std::nullopt;
  auto row = st->step();
  if (!row || !*row) return std::nullopt;
  return st->column_text(0).value_or("");
}

}  // namespace quorvel::mail
