#include "mail/sync/folder_sync.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "mail/data_folder.hpp"
#include "mail/folder_names.hpp"
#include "mail/intake/archive.hpp"
#include "mail/intake/fingerprint.hpp"
#include "mail/intake/intake.hpp"
#include "mail/store/checkpointer.hpp"
#include "mail/store/message_rows.hpp"
#include "mail/store/search_index.hpp"
#include "mail/store/sync_position.hpp"
#include "mail/sync/batch_fetcher.hpp"
#include "mail/sync/batch_parser.hpp"

namespace quorvel::mail {
namespace {

constexpr std::uint32_t kHighestUid = 4294967295u;

struct Pass {
  SyncContext& context;
  const std::string& raw;
  std::uint32_t uid_validity;
  std::uint32_t start;
  bool uid_validity_changed;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};

SyncFailure store_failure(std::string cause) { return sync_failure(SyncStep::Store, std::move(cause)); }

// Stores one batch in one transaction with the folder's new position, commits, tells. The flush of
// the batch's raw copies runs meanwhile; the transaction commits only once it is done.
SyncResult<> store_batch(Pass& p, ParsedBatch& batch) {
  if (batch.copies_lost) return sync_failure(SyncStep::Copies, {});
  sqlite::Connection& db = *p.context.db;
  auto transaction = sqlite::Transaction::begin_immediate(db);
  if (!transaction) return store_failure(transaction.error());
  BatchIntake intake(p.context, p.raw, p.start,
                     p.uid_validity_changed ? std::optional<std::uint32_t>(p.uid_validity) : std::nullopt);
  for (const auto& message : batch.messages) {
    if (auto stored = intake.store(message); !stored) return store_failure(stored.error());
  }
  if (auto indexed = index_pending_messages(db); !indexed) return store_failure(indexed.error());
  const SyncPosition reached{p.uid_validity, batch.plan.position};
  if (auto saved = save_sync_position(db, p.context.account.id, p.raw, reached); !saved) {
    return store_failure(saved.error());
  }
  if (!batch.flushed.get()) return sync_failure(SyncStep::Copies, {});
  // A transaction SQLite rolled back by itself (disk full, I/O error) is never committed in part.
  if (!db.in_transaction()) return store_failure(db.last_error());
  if (auto committed = transaction->commit(); !committed) return store_failure(committed.error());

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

namespace {

// The batches of `uids` (ascending), in ascending UID order, positions not yet set.
std::vector<FetchBatch> batches_of(const std::vector<std::uint32_t>& uids, const std::map<std::uint32_t, std::uint32_t>& sizes) {
  std::vector<FetchBatch> out;
  FetchBatch current;
  std::uint64_t bytes = 0;
  auto close_current = [&] {
    if (!current.uids.empty()) out.push_back(std::move(current));
    current = FetchBatch{};
    bytes = 0;
  };
  for (const std::uint32_t uid : uids) {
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

}  // namespace

std::vector<FetchBatch> plan_batches(const std::vector<std::uint32_t>& chunk,
                                     const std::map<std::uint32_t, std::uint32_t>& sizes) {
  std::vector<std::uint32_t> small, large;
  for (const std::uint32_t uid : chunk) {
    const auto it = sizes.find(uid);
    (it != sizes.end() && it->second > kLargeAbove ? large : small).push_back(uid);
  }
  std::vector<FetchBatch> out = batches_of(small, sizes);
  for (auto& batch : batches_of(large, sizes)) out.push_back(std::move(batch));
  // The UIDs not yet stored after each batch, lowest first: the position stays below the lowest.
  std::set<std::uint32_t> waiting(chunk.begin(), chunk.end());
  for (auto& batch : out) {
    for (const std::uint32_t uid : batch.uids) waiting.erase(uid);
    batch.position = waiting.empty() ? chunk.back() : *waiting.begin() - 1;
  }
  return out;
}

SyncResult<> sync_folder(SyncContext& context, ImapSession& imap, const std::string& raw) {
  auto status = imap->examine(raw);
  if (!status) return sync_failure(SyncStep::Open, status.failure().cause, raw);
  const std::uint32_t uid_validity = status->uid_validity.value_or(0);
  auto stored = load_sync_position(*context.db, context.account.id, raw);
  if (!stored) return store_failure(stored.error());
  const SyncPosition position = stored->value_or(SyncPosition{});
  const std::uint32_t start = position.uid_validity == uid_validity ? position.last_uid : 0;
  // What a pass broken off left in the archive (files made ahead, copies whose batch never committed)
  // goes, whatever the server holds now. After a pass that ended, the archive holds only stored
  // copies and is not looked through: a run with no change costs the same at any folder size.
  const auto marked = load_archive_clean(*context.db, context.account.id, raw);
  const bool clean = marked && *marked;
  bool swept = false;
  if (context.data && !clean) {
    if (const auto names = stored_copy_names(*context.db, context.account.id, raw)) {
      remove_stray_copies(folder_archive_folder(*context.data, context.account.id, raw), *names);
      swept = true;
    }
  }
  // Nothing new: the position stays, under the folder's UIDVALIDITY now, and a swept archive is clean.
  auto stays = [&]() -> SyncResult<> {
    if (auto saved = save_sync_position(*context.db, context.account.id, raw, {uid_validity, start}); !saved) {
      return store_failure(saved.error());
    }
    if (swept) ignore_outcome(save_archive_clean(*context.db, context.account.id, raw, true));
    return {};
  };
  if (status->exists == 0 || start == kHighestUid) return stays();
  auto found = imap->uid_search_from(start + 1);
  if (!found) return sync_failure(SyncStep::Search, found.failure().cause);
  const auto fresh = uids_above(*found, start);
  if (fresh.empty()) return stays();
  // The archive is unmarked, on the disk, before the first copy is written: whatever stops this pass,
  // the next one sweeps.
  if (clean) {
    ignore_outcome(context.db->exec("PRAGMA synchronous = FULL"));
    if (auto unmarked = save_archive_clean(*context.db, context.account.id, raw, false); !unmarked) {
      return store_failure(unmarked.error());
    }
  }
  // Each batch's raw copies reach the disk before its COMMIT; the COMMIT itself needs no flush of its
  // own: a commit lost to a power cut only means its batch is fetched again (the folder's position
  // did not move), and the next batch's flush takes the log to the disk as well. Where the pragma
  // cannot be set the commits only flush more.
  ignore_outcome(context.db->exec("PRAGMA synchronous = NORMAL"));
  sqlite::Checkpointer checkpointer(*context.db);
  // Whether the folder holds messages stored under another UIDVALIDITY (also after a pass that
  // stopped before it had fetched the whole folder again).
  const bool changed =
      holds_other_rows(*context.db, context.account.id, raw, message_row_prefix(context.account.id, raw, uid_validity));
  // Rows stored before messages kept their fingerprint get it from their copies, so that they are
  // known again under the new UIDVALIDITY whatever their Message-ID, Date and the zone.
  if (changed) {
    if (auto filled = fill_fingerprints(*context.db, context.account.id, raw, file_fingerprint); !filled) {
      return store_failure(filled.error());
    }
  }
  Pass pass{context, raw, uid_validity, start, changed, 0, fresh.size()};
  BatchFetcher fetcher(context, imap, raw, uid_validity, fresh);
  BatchParser parser(fetcher, context, raw, uid_validity);
  while (auto batch = parser.next()) {
    // An account removed meanwhile gets nothing more.
    if (context.account_present && !context.account_present()) return {};
    if (auto stored_batch = store_batch(pass, *batch); !stored_batch) return stored_batch;
  }
  if (const auto& failed = fetcher.failure()) return sync_failure(SyncStep::Read, failed->cause);
  // Every copy written is a stored message's: the next pass need not sweep, unless this one could not.
  if (clean || swept) ignore_outcome(save_archive_clean(*context.db, context.account.id, raw, true));
  return {};
}

}  // namespace quorvel::mail
