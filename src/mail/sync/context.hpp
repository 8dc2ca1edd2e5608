#pragma once
// One account's synchronisation pass as the folder synchronisation and the message intake see it:
// the account, the pass's database connection, the data folder, the notices found so far, and the
// few things they need of the application (the local clock, progress, whether to go on).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mail/store/sqlite.hpp"
#include "records/records.hpp"

namespace quorvel::mail {

// A new meeting invitation found in mail: its subject and local start "%Y-%m-%dT%H:%M".
struct MeetingNotice {
  std::string subject;
  std::string start;
  bool operator==(const MeetingNotice&) const = default;
};

struct SyncContext {
  MailAccount account;
  sqlite::Connection* db = nullptr;
  std::optional<std::filesystem::path> data;
  std::vector<MeetingNotice> notices;
  // The local wall-clock time now, "%Y-%m-%dT%H:%M".
  std::function<std::string()> local_now;
  // Called after each committed batch.
  std::function<void(const MailProgress&)> progress;
  // Whether the account is still configured; checked before each batch.
  std::function<bool()> account_present;
};

}  // namespace quorvel::mail
