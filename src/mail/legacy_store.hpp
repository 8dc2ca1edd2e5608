#pragma once
// mail-store.json, the older store of mail events: migrated into mail.db once, then renamed
// mail-store.migrated.json.
#include <filesystem>
#include <string_view>

#include "mail/store/sqlite.hpp"

namespace quorvel::mail {

inline constexpr std::string_view kLegacyStore = "mail-store.json";
inline constexpr std::string_view kLegacyMigrated = "mail-store.migrated.json";

// Stores every event of the legacy file in one transaction and renames the file after COMMIT. A file
// that cannot be read stays for the next start; one that cannot be parsed migrates nothing and is
// renamed; when the transaction cannot be begun, a statement fails or COMMIT fails, nothing is
// stored and the file stays in place.
void migrate_legacy_store(sqlite::Connection& db, const std::filesystem::path& data);

}  // namespace quorvel::mail
