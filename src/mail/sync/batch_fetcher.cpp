#include "mail/sync/batch_fetcher.hpp"

#include <algorithm>

namespace quorvel::mail {
namespace {

// Puts every raw copy of a fetched full batch in place (a streamed BODY[] renamed, one kept in
// memory written) and starts their one flush.
void place_copies(FetchedBatch& batch) {
  batch.copies.resize(batch.items.size());
  if (batch.plan.full) {
    for (std::size_t i = 0; i < batch.items.size(); ++i) {
      const auto& item = batch.items[i];
      if (!item.uid) continue;
      if (item.sunk_body) {
        batch.copies[i] = batch.archive->keep(*item.sunk_body, *item.uid);
        batch.copies_lost = batch.copies_lost || !batch.copies[i];
      } else if (item.body) {
        batch.copies[i] = batch.archive->copy(*item.uid, *item.body);
      }
    }
  }
  batch.flushed = std::async(std::launch::async, [archive = batch.archive.get()] { return archive->flush(); });
}

}  // namespace

BatchFetcher::BatchFetcher(SyncContext& context, ImapSession& imap, const std::string& raw, std::uint32_t uid_validity,
                           std::vector<std::uint32_t> fresh)
    : context_(context), imap_(imap), raw_(raw), uid_validity_(uid_validity), fresh_(std::move(fresh)) {
  thread_ = std::thread([this] { run(); });
}

BatchFetcher::~BatchFetcher() {
  stop();
  thread_.join();
}

std::optional<FetchedBatch> BatchFetcher::next() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return ready_ || done_; });
  if (!ready_) return std::nullopt;
  std::optional<FetchedBatch> out = std::move(ready_);
  ready_.reset();
  changed_.notify_all();
  return out;
}

std::string BatchFetcher::error() {
  std::lock_guard lock(mutex_);
  return error_;
}

void BatchFetcher::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  changed_.notify_all();
}

bool BatchFetcher::stopped() {
  std::lock_guard lock(mutex_);
  return stopped_;
}

void BatchFetcher::finish(std::string error) {
  std::lock_guard lock(mutex_);
  done_ = true;
  error_ = std::move(error);
  changed_.notify_all();
}

bool BatchFetcher::hand_over(FetchedBatch batch) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !ready_ || stopped_; });
  if (stopped_) return false;
  ready_ = std::move(batch);
  changed_.notify_all();
  return true;
}

void BatchFetcher::run() {
  for (std::size_t at = 0; at < fresh_.size(); at += kSizeChunk) {
    const auto first = fresh_.begin() + static_cast<std::ptrdiff_t>(at);
    const std::vector<std::uint32_t> chunk(first, first + static_cast<std::ptrdiff_t>(std::min(kSizeChunk, fresh_.size() - at)));
    if (stopped()) return finish({});
    std::vector<imap::FetchItem> results;
    auto sized = imap_->uid_fetch(chunk, imap::kFetchSizes, [&](imap::FetchItem&& item) { results.push_back(std::move(item)); });
    if (!sized) return finish(imap_read_error(sized.failure().cause));
    for (auto& batch : plan_batches(chunk, collect_uid_sizes(results))) {
      if (stopped() || (context_.account_present && !context_.account_present())) return finish({});
      auto archive = std::make_unique<ArchiveBatch>(context_.data, context_.account.id, raw_, uid_validity_);
      std::vector<imap::FetchItem> items;
      auto fetched = imap_->uid_fetch(batch.uids, batch.full ? imap::kFetchWhole : imap::kFetchHeaders,
                                      [&](imap::FetchItem&& item) { items.push_back(std::move(item)); },
                                      batch.full ? archive.get() : nullptr);
      if (!fetched) return finish(imap_read_error(fetched.failure().cause));
      FetchedBatch ready{std::move(batch), std::move(items), {}, false, std::move(archive), {}};
      place_copies(ready);
      if (!hand_over(std::move(ready))) return finish({});
    }
  }
  finish({});
}

}  // namespace quorvel::mail
