#pragma once
// One fetched message, inside its batch's transaction: its row in the messages table, its raw copy
// in the archive, the invitations and replies found in it, and the notices of new meetings.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "mail/sync/context.hpp"
#include "records/result.hpp"

namespace quorvel::mail {

// The first `n` characters (Unicode scalar values) of `text`, followed by "…" when it was longer.
std::string truncate_chars(std::string_view text, std::size_t n);

// The row id "{account}|{folder}|{uidvalidity}|{uid}".
std::string message_row_id(const std::string& account, const std::string& folder, std::uint32_t uid_validity,
                           std::uint32_t uid);

// The raw copies of one batch: written to temporary files and renamed as the messages come, and
// brought to the disk together (with their folders) before the batch commits.
class ArchiveBatch {
 public:
  // <data>/mail-archive/<account>/<folder>/<uidvalidity>-<uid>.eml; the path, or none when it could not
  // be written.
  std::optional<std::filesystem::path> write(const std::filesystem::path& data, const std::string& account,
                                             const std::string& folder, std::uint32_t uid_validity, std::uint32_t uid,
                                             std::string_view bytes);
  // Flushes every copy written and their folders; false when the disk did not take them.
  bool flush();

 private:
  std::vector<std::filesystem::path> folders_;
  bool written_ = false;
};

// Stores one message. A message that cannot be parsed is stored as a fallback row ("(sin asunto)",
// the time of intake, empty body) with its raw copy. The error is the database's, for a statement
// that failed other than by the ignored conflict; the batch then fails.
Result<void> store_fetched_message(SyncContext& context, ArchiveBatch& archive, const std::string& folder,
                                   std::uint32_t uid_validity, std::uint32_t start, std::uint32_t uid,
                                   std::string_view bytes, bool full);

}  // namespace quorvel::mail
