#pragma once
// The IMAP side of a folder's pass once its new UIDs are known, on a thread of its own: the size
// fetch of each chunk, its batches, and each batch's fetch with its raw copies. Two commands are in
// progress at a time, so the server is always answering one while the previous answer is read, and
// the batches come out ahead of the one being stored, so that the server's work and the network
// overlap the parsing, the inserts and the flush. The session is the fetcher's until it has
// stopped; every command sent is read to its end, so the session stays usable for the next folder.
#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mail/imap/objects.hpp"
#include "mail/imap/session.hpp"
#include "mail/sync/context.hpp"
#include "mail/sync/folder_sync.hpp"
#include "mail/sync/handoff.hpp"

namespace quorvel::mail {

// One batch as its fetch left it: the FETCH results, the raw copy of each full message (in the
// results' order), and the flush of those copies, under way.
struct FetchedBatch {
  FetchBatch plan;
  std::vector<imap::FetchItem> items;
  std::vector<std::optional<std::filesystem::path>> copies;
  bool copies_lost = false;  // a streamed copy could not be written whole: its bytes are gone
  std::future<bool> flushed;
};

class BatchFetcher {
 public:
  // Starts fetching the batches of `fresh` (ascending UIDs above the folder's position).
  BatchFetcher(SyncContext& context, ImapSession& imap, const std::string& raw, std::uint32_t uid_validity,
               std::vector<std::uint32_t> fresh);
  // Stops after the commands in progress and waits for the thread.
  ~BatchFetcher();
  BatchFetcher(const BatchFetcher&) = delete;
  BatchFetcher& operator=(const BatchFetcher&) = delete;

  // The next batch, in order; none once the walk has ended.
  std::optional<FetchedBatch> next() { return out_.take(); }
  // Once `next` gave none: why the walk ended, the failed fetch's failure; none when it ran to its
  // end, was stopped, or found the account removed.
  const std::optional<imap::Failure>& failure() const { return failure_; }

 private:
  void run();

  SyncContext& context_;
  ImapSession& imap_;
  const std::string& raw_;
  const std::uint32_t uid_validity_;
  const std::vector<std::uint32_t> fresh_;
  Handoff<FetchedBatch> out_;
  std::optional<imap::Failure> failure_;  // written before the walk's end is handed over, read after
  std::thread thread_;
};

}  // namespace quorvel::mail
