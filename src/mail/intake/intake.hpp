#pragma once
// One fetched message, inside its batch's transaction: its row in the messages table, its raw copy
// in the archive, the invitations and replies found in it, and the notices of new meetings.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "datetime/local_zone.hpp"
#include "mail/intake/archive.hpp"
#include "mail/store/sqlite.hpp"
#include "mail/sync/context.hpp"
#include "records/result.hpp"

namespace quorvel::mail {

// The first `n` characters (Unicode scalar values) of `text`, followed by "…" when it was longer.
std::string truncate_chars(std::string_view text, std::size_t n);

// The row id "{account}|{folder}|{uidvalidity}|{uid}".
std::string message_row_id(const std::string& account, const std::string& folder, std::uint32_t uid_validity,
                           std::uint32_t uid);

// One message of a batch's FETCH reply: the bytes in memory, or the raw copy they went to.
struct FetchedMessage {
  std::uint32_t uid = 0;
  std::string_view bytes;                     // when they are in memory
  std::optional<std::filesystem::path> copy;  // the raw copy written for a full message, if any
  bool full = true;
};

// The messages of one batch, stored one by one inside the batch's transaction with the insert
// prepared once for the batch.
class BatchIntake {
 public:
  BatchIntake(SyncContext& context, const std::string& folder, std::uint32_t uid_validity, std::uint32_t start);

  // Stores one message: its row, and the invitations and replies found in it. A message that cannot
  // be parsed is stored as a fallback row ("(sin asunto)", the time of intake, empty body) with its
  // raw copy. The error is the database's, for a statement that failed other than by the ignored
  // conflict; the batch then fails.
  Result<void> store(const FetchedMessage& message);

 private:
  SyncContext& context_;
  const std::string& folder_;
  std::uint32_t uid_validity_;
  std::uint32_t start_;
  datetime::LocalZone zone_;  // the local zone, looked up once for the batch
  std::optional<sqlite::Statement> insert_;
};

}  // namespace quorvel::mail
