#pragma once
// Where each folder's synchronisation stands: the UIDVALIDITY its stored messages belong to and the
// highest UID stored, one row of mail.db's folders table for each account and folder. Kept apart
// from the passes that move the messages; a pass saves the new position in the same transaction as
// the batch that reached it.
#include <cstdint>
#include <optional>
#include <string>

#include "mail/store/sqlite.hpp"
#include "records/result.hpp"

namespace quorvel::mail {

struct SyncPosition {
  std::uint32_t uid_validity = 0;
  std::uint32_t last_uid = 0;
  bool operator==(const SyncPosition&) const = default;
};

// The stored position of the account's folder; none when none is stored; SQLite's error when it
// cannot be read.
Result<std::optional<SyncPosition>> load_sync_position(sqlite::Connection& db, const std::string& account,
                                                       const std::string& folder);
// Stores the position of the account's folder in place of the one stored; SQLite's error when it
// cannot be written.
Result<void> save_sync_position(sqlite::Connection& db, const std::string& account, const std::string& folder,
                                const SyncPosition& position);
// Whether the folder's archive is known to hold only the copies of its stored messages: marked once a
// pass has ended or swept the strays away, unmarked before a pass writes copies, so that only a pass
// after one that was broken off (or a folder never marked) looks through the archive. False without a
// stored position; SQLite's error when it cannot be read.
Result<bool> load_archive_clean(sqlite::Connection& db, const std::string& account, const std::string& folder);
// Marks or unmarks the folder's archive as known clean (nothing without a stored position).
Result<void> save_archive_clean(sqlite::Connection& db, const std::string& account, const std::string& folder,
                                bool clean);
// Forgets the positions of every folder of the account: its next pass fetches each folder again.
Result<void> forget_sync_positions(sqlite::Connection& db, const std::string& account);

}  // namespace quorvel::mail
