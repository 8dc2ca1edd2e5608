#include "mail/sync/folder_sync.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

#include "mail/data_folder.hpp"
#include "mail/folder_names.hpp"
#include "mail/intake/archive.hpp"
#include "mail/intake/intake.hpp"
#include "mail/store/checkpointer.hpp"
#include "mail/store/search_index.hpp"
#include "mail/sync/batch_fetcher.hpp"
#include "mail/sync/batch_parser.hpp"

namespace quorvel::mail {
namespace {

constexpr std::uint32_t kHighestUid = 4294967295u;

constexpr std::string_view kReadState = "SELECT uid_validity, last_uid FROM folders WHERE account_id = ?1 AND folder = ?2";
constexpr std::string_view kWriteState =
    "INSERT INTO folders (account_id, folder, uid_validity, last_uid) VALUES (?1, ?2, ?3, ?4)\n"
    "         ON CONFLICT(account_id, folder) DO UPDATE SET uid_validity = excluded.uid_validity, last_uid = "
    "excluded.last_uid";

struct FolderState {
  std::uint32_t uid_validity = 0;
  std::uint32_t last_uid = 0;
};

// Whether the folder holds messages stored under another UIDVALIDITY than `uid_validity` (also after
// a pass that stopped before it had fetched the whole folder again).
bool holds_earlier_uid_validity(sqlite::Connection& db, const std::string& account, const std::string& folder,
                                std::uint32_t uid_validity) {
  const std::string prefix = message_row_prefix(account, folder, uid_validity);
  auto st = db.prepare(
      "SELECT 1 FROM messages WHERE account_id = ?1 AND folder = ?2 AND substr(id, 1, length(?3)) <> ?3 LIMIT 1");
  if (!st || !st->bind(1, account) || !st->bind(2, folder) || !st->bind(3, prefix)) return true;
  auto row = st->step();
  return !row || *row;
}

// The stored state; none when there is no row or it cannot be read.
std::optional<FolderState> read_state(sqlite::Connection& db, const std::string& account, const std::string& folder) {
  auto st = db.prepare(kReadState);
  if (!st || !st->bind(1, account) || !st->bind(2, folder)) return std::nullopt;
  auto row = st->step();
  if (!row || !*row) return std::nullopt;
  return FolderState{static_cast<std::uint32_t>(st->column_int64(0)), static_cast<std::uint32_t>(st->column_int64(1))};
}

// The file names of the raw copies the folder's stored messages name; none when they cannot all be
// read (then no copy may be taken for an orphan).
std::optional<std::set<std::string>> stored_copy_names(sqlite::Connection& db, const std::string& account,
                                                       const std::string& folder) {
  std::set<std::string> names;
  auto st = db.prepare("SELECT raw_path FROM messages WHERE account_id = ?1 AND folder = ?2 AND raw_path <> ''");
  if (!st || !st->bind(1, account) || !st->bind(2, folder)) return std::nullopt;
  for (;;) {
    auto row = st->step();
    if (!row) return std::nullopt;
    if (!*row) return names;
    auto path = st->column_text(0);
    if (!path) return std::nullopt;
    names.insert(std::filesystem::path(*path).filename().string());
  }
}

Result<void> write_state(sqlite::Connection& db, const std::string& account, const std::string& folder,
                         std::uint32_t uid_validity, std::uint32_t last_uid) {
  auto st = db.prepare(kWriteState);
  if (!st) return make_error(st.error());
  if (auto b = st->bind(1, account); !b) return b;
  if (auto b = st->bind(2, folder); !b) return b;
  if (auto b = st->bind(3, static_cast<std::int64_t>(uid_validity)); !b) return b;
  if (auto b = st->bind(4, static_cast<std::int64_t>(last_uid)); !b) return b;
  auto done = st->run();
  if (!done) return make_error(done.error());
  return {};
}

struct Pass {
  SyncContext& context;
  const std::string& raw;
  std::uint32_t uid_validity;
  std::uint32_t start;
  bool uid_validity_changed;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};

constexpr std::string_view kCopiesFailed = "No se pudieron guardar las copias de los correos";

// Stores one batch in one transaction with the folder's new position, commits, tells. The flush of
// the batch's raw copies runs meanwhile; the transaction commits only once it is done.
Result<void> store_batch(Pass& p, ParsedBatch& batch) {
  if (batch.copies_lost) return make_error(std::string(kCopiesFailed));
  sqlite::Connection& db = *p.context.db;
  auto transaction = sqlite::Transaction::begin_immediate(db);
  if (!transaction) return make_error(transaction.error());
  BatchIntake intake(p.context, p.raw, p.start,
                     p.uid_validity_changed ? std::optional<std::uint32_t>(p.uid_validity) : std::nullopt);
  for (const auto& message : batch.messages) {
    if (auto stored = intake.store(message); !stored) return make_error(stored.error());
  }
  if (auto indexed = index_pending_messages(db); !indexed) return make_error(indexed.error());
  (void)write_state(db, p.context.account.id, p.raw, p.uid_validity, batch.plan.uids.back());
  if (!batch.flushed.get()) return make_error(std::string(kCopiesFailed));
  // A transaction SQLite rolled back by itself (disk full, I/O error) is never committed in part.
  if (sqlite3_get_autocommit(db.handle()) != 0) return make_error(db.last_error());
  if (auto committed = transaction->commit(); !committed) return make_error(committed.error());

  p.done += batch.plan.uids.size();
  if (p.context.progress) p.context.progress(MailProgress{p.context.account.id, folder_display_name(p.raw), p.done, p.total});
  return {};
}

}  // namespace

std::vector<std::uint32_t> uids_above(const std::vector<std::uint32_t>& found, std::uint32_t start) {
  std::vector<std::uint32_t> out;
  for (const std::uint32_t uid : found) {
    if (uid > start) out.push_back(uid);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::map<std::uint32_t, std::uint32_t> collect_uid_sizes(const std::vector<imap::FetchItem>& results) {
  std::map<std::uint32_t, std::uint32_t> sizes;
  for (const auto& r : results) {
    if (r.uid) sizes[*r.uid] = r.size.value_or(0);
  }
  return sizes;
}

std::vector<FetchBatch> plan_batches(const std::vector<std::uint32_t>& chunk,
                                     const std::map<std::uint32_t, std::uint32_t>& sizes) {
  std::vector<FetchBatch> out;
  FetchBatch current;
  std::uint64_t bytes = 0;
  auto close_current = [&] {
    if (!current.uids.empty()) out.push_back(std::move(current));
    current = FetchBatch{};
    bytes = 0;
  };
  for (const std::uint32_t uid : chunk) {
    const auto it = sizes.find(uid);
    const std::uint64_t size = it == sizes.end() ? 0 : it->second;
    if (size > kHeadersOnlyAbove) {
      // Written after the lower UIDs gathered so far, so that the folder position only rises.
      close_current();
      out.push_back(FetchBatch{{uid}, false});
      continue;
    }
    if (!current.uids.empty() && (current.uids.size() >= kBatchMessages || bytes + size > kBatchBytes)) close_current();
    current.uids.push_back(uid);
    bytes += size;
  }
  close_current();
  return out;
}

Result<void> sync_folder(SyncContext& context, ImapSession& imap, const std::string& raw) {
  auto status = imap->examine(raw);
  if (!status) {
    return make_error("No se pudo abrir la carpeta " + folder_display_name(raw) + " (" + status.failure().cause + ")");
  }
  const std::uint32_t uid_validity = status->uid_validity.value_or(0);
  const FolderState stored = read_state(*context.db, context.account.id, raw).value_or(FolderState{});
  const std::uint32_t start = stored.uid_validity == uid_validity ? stored.last_uid : 0;
  // What an earlier pass left in the archive (files made ahead, copies whose batch never committed)
  // goes, whatever the server holds now.
  if (context.data) {
    if (const auto names = stored_copy_names(*context.db, context.account.id, raw)) {
      remove_stray_copies(folder_archive_folder(*context.data, context.account.id, raw), *names);
    }
  }
  if (status->exists == 0 || start == kHighestUid) {
    (void)write_state(*context.db, context.account.id, raw, uid_validity, start);
    return {};
  }
  auto found = imap->uid_search_from(start + 1);
  if (!found) return make_error("Búsqueda IMAP fallida (" + found.failure().cause + ")");
  const auto fresh = uids_above(*found, start);
  if (fresh.empty()) {
    (void)write_state(*context.db, context.account.id, raw, uid_validity, start);
    return {};
  }
  // Each batch's raw copies reach the disk before its COMMIT; the COMMIT itself needs no flush of its
  // own: a commit lost to a power cut only means its batch is fetched again (the folder's position
  // did not move), and the next batch's flush takes the log to the disk as well.
  (void)context.db->exec("PRAGMA synchronous = NORMAL");
  sqlite::Checkpointer checkpointer(*context.db);
  const bool changed = holds_earlier_uid_validity(*context.db, context.account.id, raw, uid_validity);
  Pass pass{context, raw, uid_validity, start, changed, 0, fresh.size()};
  BatchFetcher fetcher(context, imap, raw, uid_validity, fresh);
  BatchParser parser(fetcher, context, raw, uid_validity);
  while (auto batch = parser.next()) {
    // An account removed meanwhile gets nothing more.
    if (context.account_present && !context.account_present()) return {};
    if (auto stored = store_batch(pass, *batch); !stored) return stored;
  }
  if (!fetcher.error().empty()) return make_error(fetcher.error());
  return {};
}

}  // namespace quorvel::mail
