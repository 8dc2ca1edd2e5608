#include "mail/legacy_store.hpp"

#include <cstdio>

#include "mail/file_io.hpp"
#include "mail/store/mail_db.hpp"
#include "records/records_json.hpp"

namespace quorvel::mail {

void migrate_legacy_store(sqlite::Connection& db, const std::filesystem::path& data) {
  const auto file = data / kLegacyStore;
  const auto text = read_whole_file(file);
  if (!text) return;
  auto legacy = legacy_store_from_json(*text);
  if (legacy && !legacy->events.empty()) {
    // All or nothing: a statement that fails leaves the file for the next start (the guard rolls back).
    auto transaction = sqlite::Transaction::begin_immediate(db);
    if (!transaction) return;
    for (const auto& [key, event] : legacy->events) {
      if (!upsert_event(db, event)) return;
    }
    if (!transaction->commit()) return;
  }
  (void)std::rename(file.c_str(), (data / kLegacyMigrated).c_str());
}

}  // namespace quorvel::mail
