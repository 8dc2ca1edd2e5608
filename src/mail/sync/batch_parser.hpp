#pragma once
// The parsing of each fetched batch's messages, on a thread of its own between the fetcher and the
// store, so that the store's thread only writes to the database: the batches come out in order,
// each with its messages prepared as rows and events, and the flush of its raw copies under way.
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mail/intake/intake.hpp"
#include "mail/sync/batch_fetcher.hpp"
#include "mail/sync/context.hpp"
#include "mail/sync/handoff.hpp"

namespace quorvel::mail {

struct ParsedBatch {
  FetchBatch plan;
  std::vector<PreparedMessage> messages;  // in the order of the FETCH reply; results without UID or bytes left out
  bool copies_lost = false;               // a streamed copy could not be written whole
  std::future<bool> flushed;
};

class BatchParser {
 public:
  // Parses the batches `fetcher` gives, as messages of folder `raw` of the context's account.
  BatchParser(BatchFetcher& fetcher, const SyncContext& context, const std::string& raw, std::uint32_t uid_validity);
  // Stops taking batches and waits for the thread.
  ~BatchParser();
  BatchParser(const BatchParser&) = delete;
  BatchParser& operator=(const BatchParser&) = delete;

  // The next batch, in order; none once the fetcher's walk has ended (see BatchFetcher::error).
  std::optional<ParsedBatch> next() { return out_.take(); }

 private:
  void run();

  BatchFetcher& fetcher_;
  const std::string account_id_;
  const std::string& raw_;
  const std::uint32_t uid_validity_;
  // Batches parsed ahead of the one being stored, so that each one's flush has long begun by the
  // time its transaction is to commit.
  Handoff<ParsedBatch> out_{4};
  std::thread thread_;
};

}  // namespace quorvel::mail
