/*
 * Reads and writes single rows of the folders table, keyed by account and folder, through
 * statements prepared for each call. The position and the archive mark share a row: saving a
 * position creates it, marking only updates it, and forgetting deletes both together. None of
 * these calls opens a transaction, so each write joins the one the caller has open.
 */
#include "mail/store/sync_position.hpp"

#include <string_view>

namespace quorvel::mail {
namespace {

constexpr std::string_view kLoad = "SELECT uid_validity, last_uid FROM folders WHERE account_id = ?1 AND folder = ?2";
// On a conflict only the two position columns are replaced, so an existing row keeps its
// archive_clean value.
constexpr std::string_view kSave =
    "INSERT INTO folders (account_id, folder, uid_validity, last_uid) VALUES (?1, ?2, ?3, ?4)\n"
    "         ON CONFLICT(account_id, folder) DO UPDATE SET uid_validity = excluded.uid_validity, last_uid = "
    "excluded.last_uid";

}  // namespace

Result<std::optional<SyncPosition>> load_sync_position(sqlite::Connection& db, const std::string& account,
                                                       const std::string& folder) {
  auto st = db.prepare(kLoad, account, folder);
  if (!st) return st;
  auto row = st->step();
  if (!row) return row;
  // No row is a success holding an empty optional, which callers can tell from a failed read.
  if (!*row) return std::optional<SyncPosition>();
  return std::optional<SyncPosition>(SyncPosition{static_cast<std::uint32_t>(st->column_int64(0)),
                                                  static_cast<std::uint32_t>(st->column_int64(1))});
}

Result<void> save_sync_position(sqlite::Connection& db, const std::string& account, const std::string& folder,
                                const SyncPosition& position) {
  auto st = db.prepare(kSave, account, folder, position.uid_validity, position.last_uid);
  if (!st) return st;
  return st->run();
}

Result<bool> load_archive_clean(sqlite::Connection& db, const std::string& account, const std::string& folder) {
  auto st = db.prepare("SELECT archive_clean FROM folders WHERE account_id = ?1 AND folder = ?2", account, folder);
  if (!st) return st;
  auto row = st->step();
  if (!row) return row;
  // The column is read only when a row was found; a NULL there reads as 0, hence false.
  return *row && st->column_int64(0) != 0;
}

Result<void> save_archive_clean(sqlite::Connection& db, const std::string& account, const std::string& folder,
                                bool clean) {
  auto st = db.prepare("UPDATE folders SET archive_clean = ?3 WHERE account_id = ?1 AND folder = ?2", account, folder,
                       clean);
  if (!st) return st;
  // An UPDATE that matches no row also succeeds, and the count from `run` is dropped, so the
  // caller is not told that nothing was marked.
  return st->run();
}

Result<void> forget_sync_positions(sqlite::Connection& db, const std::string& account) {
  auto st = db.prepare("DELETE FROM folders WHERE account_id = ?1", account);
  if (!st) return st;
  return st->run();
}

}  // namespace quorvel::mail
