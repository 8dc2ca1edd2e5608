#include "mail/sync/batch_fetcher.hpp"

#include <algorithm>
#include <deque>

#include "mail/intake/archive.hpp"

namespace quorvel::mail {
namespace {

constexpr std::size_t kInProgress = 2;

// A command sent and not yet completed: a chunk's size fetch or a batch's fetch, with the FETCH
// results read for it so far.
struct Command {
  std::string tag;
  std::vector<std::uint32_t> uids;  // ascending
  std::optional<FetchBatch> batch;  // none for a size fetch
  std::vector<imap::FetchItem> items;

  bool asked(std::uint32_t uid) const { return std::binary_search(uids.begin(), uids.end(), uid); }
};

// Puts every raw copy of a fetched full batch in place (a streamed BODY[] renamed, one kept in
// memory written) and starts their one flush.
FetchedBatch place_copies(Command&& done, ArchiveSpool& spool) {
  FetchedBatch batch{std::move(*done.batch), std::move(done.items), {}, false, {}};
  batch.copies.resize(batch.items.size());
  std::vector<std::filesystem::path> copied;
  if (batch.plan.full) {
    for (std::size_t i = 0; i < batch.items.size(); ++i) {
      const auto& item = batch.items[i];
      if (!item.uid) continue;
      if (item.sunk_body) {
        batch.copies[i] = spool.keep(*item.sunk_body, *item.uid);
        batch.copies_lost = batch.copies_lost || !batch.copies[i];
      } else if (item.body) {
        batch.copies[i] = spool.copy(*item.uid, *item.body);
      }
      if (batch.copies[i]) copied.push_back(*batch.copies[i]);
    }
  }
  if (!copied.empty() && spool.folder()) {
    batch.flushed = std::async(std::launch::async, [folder = *spool.folder(), copied = std::move(copied)] {
      return flush_archive_copies(folder, copied);
    });
  } else {
    std::promise<bool> nothing;
    nothing.set_value(true);
    batch.flushed = nothing.get_future();
  }
  return batch;
}

}  // namespace

BatchFetcher::BatchFetcher(SyncContext& context, ImapSession& imap, const std::string& raw, std::uint32_t uid_validity,
                           std::vector<std::uint32_t> fresh)
    : context_(context), imap_(imap), raw_(raw), uid_validity_(uid_validity), fresh_(std::move(fresh)) {
  thread_ = std::thread([this] { run(); });
}

BatchFetcher::~BatchFetcher() {
  out_.stop();
  thread_.join();
}

void BatchFetcher::run() {
  ArchiveSpool spool(context_.data, context_.account.id, raw_, uid_validity_);
  std::deque<Command> flight;
  std::deque<FetchBatch> planned;
  std::size_t next_chunk = 0;
  bool sending = true;  // false once the consumer stopped or the account is gone: only the rest is read

  // Each FETCH result goes to the command that asked for its UID; one nobody asked for (or without
  // UID) is dropped with its copy, so that a server cannot make the pass hold what it sends unasked.
  auto route = [&](imap::FetchItem&& item) {
    auto owner = item.uid ? std::find_if(flight.begin(), flight.end(), [&](const Command& c) { return c.asked(*item.uid); })
                          : flight.end();
    if (owner != flight.end()) {
      owner->items.push_back(std::move(item));
    } else if (item.sunk_body) {
      spool.discard(*item.sunk_body);
    }
  };
  auto send = [&](std::vector<std::uint32_t> uids, std::optional<FetchBatch> batch) {
    const std::string_view items = !batch ? imap::kFetchSizes : batch->full ? imap::kFetchWhole : imap::kFetchHeaders;
    auto tag = imap_->send_uid_fetch(uids, items);
    if (!tag) {
      failure_ = tag.failure();
      return false;
    }
    flight.push_back({std::move(*tag), std::move(uids), std::move(batch), {}});
    return true;
  };

  for (;;) {
    while (sending && flight.size() < kInProgress && !failure_) {
      const bool sizes_coming = std::any_of(flight.begin(), flight.end(), [](const Command& c) { return !c.batch; });
      if (!planned.empty()) {
        if (out_.stopped() || (context_.account_present && !context_.account_present())) {
          sending = false;
          break;
        }
        std::vector<std::uint32_t> uids = planned.front().uids;
        if (!send(std::move(uids), std::move(planned.front()))) break;
        planned.pop_front();
      } else if (next_chunk < fresh_.size() && !sizes_coming) {
        const auto first = fresh_.begin() + static_cast<std::ptrdiff_t>(next_chunk);
        const std::size_t n = std::min(kSizeChunk, fresh_.size() - next_chunk);
        next_chunk += n;
        if (!send(std::vector<std::uint32_t>(first, first + static_cast<std::ptrdiff_t>(n)), std::nullopt)) break;
      } else {
        break;
      }
    }
    if (failure_ || flight.empty()) break;
    auto done = imap_->await_fetch(flight.front().tag, route, &spool);
    if (!done) {
      failure_ = done.failure();
      break;
    }
    Command command = std::move(flight.front());
    flight.pop_front();
    if (!sending) continue;  // read to its end, and dropped
    if (!command.batch) {
      for (auto& batch : plan_batches(command.uids, collect_uid_sizes(command.items))) {
        if (batch.full) spool.expect(batch.uids);
        planned.push_back(std::move(batch));
      }
    } else if (!out_.put(place_copies(std::move(command), spool))) {
      sending = false;
    }
  }
  out_.finish();
}

}  // namespace quorvel::mail
