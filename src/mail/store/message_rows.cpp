/*
 * Writes messages and meeting replies for one account and folder, and recognises a message already
 * stored under another UIDVALIDITY. Row ids begin with account, folder and UIDVALIDITY, so when
 * that number changes the same message gets a new id and INSERT OR IGNORE no longer catches it.
 * stored_before therefore compares content, by fingerprint first and then by header fields for
 * rows that have none. fill_fingerprints gives such rows a fingerprint obtained through their raw
 * path, so that the first lookup can find them too.
 */
#include "mail/store/message_rows.hpp"

#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::mail {
namespace {

// A row whose id is already stored is left as it is and the insert still succeeds, so storing a
// message twice keeps the first row.
constexpr std::string_view kInsertMessage =
    "INSERT OR IGNORE INTO messages\n"
    "           (id, account_id, folder, uid, message_id, from_name, from_email, subject, date, preview, body, "
    "has_invite, raw_path, fingerprint)\n"
    "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)";

// A row of the folder with the same fingerprint under another UIDVALIDITY than ?4's (the row id's
// prefix "{account}|{folder}|{uidvalidity}|").
constexpr std::string_view kSameFingerprint =
    "SELECT 1 FROM messages WHERE fingerprint = ?1 AND account_id = ?2 AND folder = ?3\n"
    "         AND substr(id, 1, length(?4)) <> ?4 LIMIT 1";

// A row stored without fingerprint with the same Message-ID, date, sender address and subject under
// another UIDVALIDITY than ?7's.
constexpr std::string_view kStoredBefore =
    "SELECT 1 FROM messages WHERE message_id = ?1 AND account_id = ?2 AND folder = ?3 AND date = ?4\n"
    "         AND from_email = ?5 AND subject = ?6 AND fingerprint = '' AND substr(id, 1, length(?7)) <> ?7 LIMIT 1";

// Stamps are compared as text, so they must share one fixed-width form: "9" counts as later than
// "10". An equal stamp replaces the reply; an older one changes nothing and is no error.
constexpr std::string_view kUpsertReply =
    "INSERT INTO responses (uid, account_id, partstat, stamp) VALUES (?1, ?2, ?3, ?4)\n"
    "         ON CONFLICT(uid, account_id) DO UPDATE SET partstat = excluded.partstat, stamp = excluded.stamp\n"
    "         WHERE excluded.stamp >= responses.stamp";

// The statement in `slot`, prepared the first time, reset and bound to `values`.
template <typename... V>
Result<sqlite::Statement*> reuse(sqlite::Connection& db, std::optional<sqlite::Statement>& slot, std::string_view sql,
                                 const V&... values) {
  if (!slot) {
    auto prepared = db.prepare(sql);
    if (!prepared) return prepared;
    slot.emplace(std::move(*prepared));
  }
  // The lookups stop at their first row, and SQLite refuses to bind to a statement that has been
  // stepped and not reset.
  if (auto reset = slot->reset(); !reset) return reset;
  if (auto bound = slot->bind_all(values...); !bound) return bound;
  return &*slot;
}

}  // namespace

Result<void> MessageRowWriter::insert(const MessageRow& r, std::uint32_t uid, const std::string& date) {
  auto st = reuse(db_, insert_, kInsertMessage, r.id, account_, folder_, uid, r.message_id, r.from_name, r.from_email,
                  r.subject, date, r.preview, r.body, r.has_invite, r.raw_path, r.fingerprint);
  if (!st) return st;
  return (*st)->run();
}

Result<bool> MessageRowWriter::stored_before(const MessageRow& row, const std::string& date,
                                             const std::string& current_prefix) {
  // Rows without a fingerprint hold the empty string, so a search for it would match unrelated
  // messages.
  if (!row.fingerprint.empty()) {
    auto same = reuse(db_, same_fingerprint_, kSameFingerprint, row.fingerprint, account_, folder_, current_prefix);
    if (!same) return same;
    auto found = (*same)->step();
    // A miss goes on to the second lookup, since the earlier row may have been stored without a
    // fingerprint.
    if (!found || *found) return found;
  }
  if (row.message_id.empty()) return false;
  auto st = reuse(db_, earlier_, kStoredBefore, row.message_id, account_, folder_, date, row.from_email, row.subject,
                  current_prefix);
  if (!st) return st;
  return (*st)->step();
}

Result<void> MessageRowWriter::store_reply(const std::string& uid, const std::string& partstat,
                                           const std::string& stamp) {
  auto st = db_.prepare(kUpsertReply, uid, account_, partstat, stamp);
  if (!st) return st;
  return st->run();
}

// An error counts as yes, so false is given only when the table was read and held no such row.
// With the prefix "a|f|7|" the id "a|f|6|12" counts as another; the closing bar keeps 7 from also
// covering 70.
bool holds_other_rows(sqlite::Connection& db, const std::string& account, const std::string& folder,
                      const std::string& prefix) {
  auto st = db.prepare(
      "SELECT 1 FROM messages WHERE account_id = ?1 AND folder = ?2 AND substr(id, 1, length(?3)) <> ?3 LIMIT 1",
      account, folder, prefix);
  if (!st) return true;
  auto row = st->step();
  return !row || *row;
}

Result<void> fill_fingerprints(sqlite::Connection& db, const std::string& account, const std::string& folder,
                               const std::function<std::string(const std::string& raw_path)>& of_copy) {
  auto transaction = sqlite::Transaction::begin_immediate(db);
  if (!transaction) return transaction;
  // Collected first and written once the SELECT has ended, because the updates change the column
  // it filters on. of_copy runs while the write lock is held, so a slow one keeps other writers
  // waiting.
  std::vector<std::pair<std::string, std::string>> found;  // (id, fingerprint)
  {
    auto st = db.prepare(
        "SELECT id, raw_path FROM messages WHERE account_id = ?1 AND folder = ?2 AND fingerprint = '' AND raw_path <> ''",
        account, folder);
    if (!st) return st;
    for (;;) {
      auto row = st->step();
      if (!row) return row;
      if (!*row) break;
      auto id = st->column_text(0);
      auto path = st->column_text(1);
      if (!id || !path) continue;
      if (std::string fingerprint = of_copy(*path); !fingerprint.empty()) found.emplace_back(std::move(*id), std::move(fingerprint));
    }
  }
  for (const auto& [id, fingerprint] : found) {
    auto st = db.prepare("UPDATE messages SET fingerprint = ?2 WHERE id = ?1", id, fingerprint);
    if (!st) return st;
    if (auto updated = st->run(); !updated) return updated;
  }
  return transaction->commit();
}

std::optional<std::set<std::string>> stored_copy_names(sqlite::Connection& db, const std::string& account,
                                                       const std::string& folder) {
  std::set<std::string> names;
  auto st = db.prepare("SELECT raw_path FROM messages WHERE account_id = ?1 AND folder = ?2 AND raw_path <> ''",
                       account, folder);
  if (!st) return std::nullopt;
  for (;;) {
    auto row = st->step();
    if (!row) return std::nullopt;
    if (!*row) return names;
    auto path = st->column_text(0);
    // A partial set would make a stored copy look like one that no row names, so a failure at any
    // point gives no set at all.
    if (!path) return std::nullopt;
    names.insert(std::filesystem::path(*path).filename().string());
  }
}

}  // namespace quorvel::mail
