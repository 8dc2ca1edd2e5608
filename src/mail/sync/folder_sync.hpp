#pragma once
// One IMAP folder of one account brought up to date, incrementally by UID, in batches that are each
// one transaction together with the folder's new position.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "mail/imap/objects.hpp"
#include "mail/imap/session.hpp"
#include "mail/sync/context.hpp"
#include "mail/sync/sync_failure.hpp"

namespace quorvel::mail {

inline constexpr std::size_t kSizeChunk = 200;
inline constexpr std::size_t kBatchMessages = 25;
inline constexpr std::uint64_t kBatchBytes = 16u * 1024 * 1024;
inline constexpr std::uint64_t kHeadersOnlyAbove = 60u * 1024 * 1024;
// Messages above this size are fetched after the others of their chunk: one that cannot arrive (a
// link too slow, a server that stalls) holds none of the others back.
inline constexpr std::uint64_t kLargeAbove = 4u * 1024 * 1024;

struct FetchBatch {
  std::vector<std::uint32_t> uids;  // ascending
  bool full = true;
  // The folder's position once this batch is stored: below it every UID of the chunk is stored (a
  // large message still to come keeps it below that message, so that it is fetched again).
  std::uint32_t position = 0;
  bool operator==(const FetchBatch&) const = default;
};

// The UIDs of a search result strictly above `start`, ascending.
std::vector<std::uint32_t> uids_above(const std::vector<std::uint32_t>& found, std::uint32_t start);
// UID to size from the size fetch: results without UID are passed over, a missing size is 0, a later
// duplicate wins.
std::map<std::uint32_t, std::uint32_t> collect_uid_sizes(const std::vector<imap::FetchItem>& results);
// The batches of one chunk (ascending UIDs): first those of the messages up to kLargeAbove, then
// those of the larger ones, each part in ascending UID order: full batches of at most 25 messages
// and 16 MiB (a message above 16 MiB alone), and a header-only batch for each message above 60 MiB,
// written after the full batch being filled when it was met. Each batch's position is the highest
// UID below which the chunk is stored once it is.
std::vector<FetchBatch> plan_batches(const std::vector<std::uint32_t>& chunk,
                                     const std::map<std::uint32_t, std::uint32_t>& sizes);

// Synchronises the folder `raw` on the session; the step that failed, with its cause. A failed batch
// leaves no transaction open and nothing of it stored.
SyncResult<> sync_folder(SyncContext& context, ImapSession& imap, const std::string& raw);

}  // namespace quorvel::mail
