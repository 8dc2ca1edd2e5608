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
#include "mail/imap/bounded_text.hpp"
#include "mail/intake/archive.hpp"
#include "mail/store/message_rows.hpp"
#include "mail/sync/context.hpp"
#include "records/records.hpp"
#include "records/result.hpp"

namespace quorvel::mail {

// The row id "{account}|{folder}|{uidvalidity}|{uid}".
std::string message_row_id(const std::string& account, const std::string& folder, std::uint32_t uid_validity,
                           std::uint32_t uid);
// What the row ids of a folder's messages under one UIDVALIDITY begin with: "{account}|{folder}|{uidvalidity}|".
std::string message_row_prefix(const std::string& account, const std::string& folder, std::uint32_t uid_validity);

// One message of a batch's FETCH reply: the bytes in memory, or the raw copy they went to.
struct FetchedMessage {
  std::uint32_t uid = 0;
  std::string_view bytes;                     // when they are in memory
  std::optional<std::filesystem::path> copy;  // the raw copy written for a full message, if any
  bool full = true;
};

// The row of the messages table made of one message.

// The calendar events taken from one message, in part order; the rest are passed over. A real
// invitation holds one event, or a series with its changed occurrences; this keeps one mail from
// flooding the meeting list (a daily series adds some 380 meetings).
inline constexpr std::size_t kMaxEventsPerMessage = 25;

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
  // `changed_uid_validity`: the folder's UIDVALIDITY when the folder holds messages stored under
  // another one (whose rows stay); a message stored under another one is then not stored again.
  BatchIntake(SyncContext& context, const std::string& folder, std::uint32_t start,
              std::optional<std::uint32_t> changed_uid_validity = std::nullopt);

  // Stores one message: its row (dated with the time of intake when the message gave no date), and
  // the invitations and replies found in it, with the notices of new meetings. The error is the
  // database's, for a statement that failed other than by the ignored conflict; the batch then fails.
  // After a change of UIDVALIDITY, a message the folder already holds under another one (the same
  // non-empty Message-ID, date, sender address and subject) is passed over and its new raw copy removed.
  Result<void> store(const PreparedMessage& message);

 private:
  SyncContext& context_;
  const std::string& folder_;
  std::uint32_t start_;
  std::optional<std::string> current_prefix_;  // "{account}|{folder}|{uidvalidity}|" once it changed
  MessageRowWriter rows_;
};

}  // namespace quorvel::mail
