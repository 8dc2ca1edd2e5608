#pragma once
// Mail account passwords, kept only in the platform's credential store: one entry per account,
// service "Quorvel.Mail", user the account id. Nothing here caches, logs or copies a password.
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "records/result.hpp"

namespace quorvel::mail {

inline constexpr std::string_view kPasswordService = "Quorvel.Mail";
inline constexpr std::string_view kMissingPassword = "Falta la contraseña de la cuenta";

// The store's entry of one account.
struct CredentialEntry {
  platform::Platform* store = nullptr;
  std::string service;
  std::string user;
};

// The entry for (service, account id); the store's own error text if it refuses the pair.
Result<CredentialEntry> credential_entry(platform::Platform& store, const std::string& account_id);

// The stored password; "Falta la contraseña de la cuenta" when there is none or it cannot be read.
Result<std::string> get_password(platform::Platform& store, const std::string& account_id);

// Stores (creates or replaces) the password; "No se pudo guardar la contraseña: <cause>" on failure.
Result<void> save_password(platform::Platform& store, const std::string& account_id, const std::string& password);

// Deletes the account's entry; every failure, a missing entry included, is the caller's to ignore.
Result<void> delete_password(platform::Platform& store, const std::string& account_id);

}  // namespace quorvel::mail
