#pragma once
// The rows of mail.db's messages and responses tables as a folder's pass writes and reads them: a
// message's row, whether a folder already holds a message under another UIDVALIDITY, the raw copies
// its rows name, and the user's own replies to invitations. A writer keeps its statements prepared
// for one batch's transaction.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "mail/store/sqlite.hpp"
#include "records/result.hpp"

namespace quorvel::mail {

// A message as its row of the messages table holds it (the account, folder and UID apart).
struct MessageRow {
  std::string id, message_id, from_name, from_email, subject, date, preview, body, raw_path;
  std::string fingerprint;  // the digest of its header block and size; empty in rows stored before it was kept
  bool has_invite = false;
};

// What the pass writes of one folder of one account, on one connection.
class MessageRowWriter {
 public:
  MessageRowWriter(sqlite::Connection& db, const std::string& account, const std::string& folder)
      : db_(db), account_(account), folder_(folder) {}

  // Inserts the message's row dated `date`; a row already stored under its id stays as it is.
  Result<void> insert(const MessageRow& row, std::uint32_t uid, const std::string& date);
  // Whether the folder holds the message under another UIDVALIDITY (a row whose id does not begin
  // with `current_prefix`): a row with the same fingerprint, or a row stored without one that has
  // the same non-empty Message-ID, date, sender address and subject.
  Result<bool> stored_before(const MessageRow& row, const std::string& date, const std::string& current_prefix);
  // Stores the user's reply to the invitation `uid` unless a later one is stored.
  Result<void> store_reply(const std::string& uid, const std::string& partstat, const std::string& stamp);

 private:
  sqlite::Connection& db_;
  const std::string& account_;
  const std::string& folder_;
  std::optional<sqlite::Statement> insert_;
  std::optional<sqlite::Statement> same_fingerprint_;
  std::optional<sqlite::Statement> earlier_;
};

// Whether the account's folder holds a row whose id does not begin with `prefix` (a message stored
// under another UIDVALIDITY); true too when that cannot be read, so that the pass checks each message.
bool holds_other_rows(sqlite::Connection& db, const std::string& account, const std::string& folder,
                      const std::string& prefix);

// Gives each row of the folder stored without a fingerprint and with a raw copy the fingerprint
// `of_copy` makes of that copy (a row whose copy gives none stays without), in one transaction.
Result<void> fill_fingerprints(sqlite::Connection& db, const std::string& account, const std::string& folder,
                               const std::function<std::string(const std::string& raw_path)>& of_copy);

// The file names of the raw copies the folder's stored rows name; none when they cannot all be read.
std::optional<std::set<std::string>> stored_copy_names(sqlite::Connection& db, const std::string& account,
                                                       const std::string& folder);

}  // namespace quorvel::mail
