#pragma once
// One fetched message: parsed into its row of the messages table and its calendar events (on any
// thread), then stored inside its batch's transaction with the invitations and replies found in it
// and the notices of new meetings. Its raw copy in the archive is the archive spool's.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datetime/local_zone.hpp"
#include "mail/intake/archive.hpp"
#include "mail/store/sqlite.hpp"
#include "mail/sync/context.hpp"
#include "records/records.hpp"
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

// The row of the messages table made of one message.
struct MessageRow {
  std::string id, message_id, from_name, from_email, subject, date, preview, body, raw_path;
  bool has_invite = false;
};

// One message parsed: its row as far as the message gives it (the date empty when it has none
// that can be read) and its calendar events.
struct PreparedMessage {
  std::uint32_t uid = 0;
  MessageRow row;
  std::vector<MailEvent> events;
};

// Parses one fetched message of `folder` (its UIDVALIDITY given) for account `account_id`, with
// dates in `zone`. A message that cannot be parsed gives the fallback row ("(sin asunto)", empty
// body) with its raw copy. Needs no database and no clock, so it runs on any thread.
PreparedMessage prepare_message(const std::string& account_id, const std::string& folder, std::uint32_t uid_validity,
                                const datetime::LocalZone& zone, const FetchedMessage& message);

// The messages of one batch, stored one by one inside the batch's transaction with the insert
// prepared once for the batch.
class BatchIntake {
 public:
  BatchIntake(SyncContext& context, const std::string& folder, std::uint32_t start);

  // Stores one message: its row (dated with the time of intake when the message gave no date), and
  // the invitations and replies found in it, with the notices of new meetings. The error is the
  // database's, for a statement that failed other than by the ignored conflict; the batch then fails.
  Result<void> store(const PreparedMessage& message);

 private:
  SyncContext& context_;
  const std::string& folder_;
  std::uint32_t start_;
  std::optional<sqlite::Statement> insert_;
};

}  // namespace quorvel::mail
