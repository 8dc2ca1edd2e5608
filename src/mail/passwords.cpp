/*
 * Gets, saves and deletes an account's password in the platform's credential store. Each operation
 * first builds its entry from the fixed service name and the account id, so all three reach the
 * same secret, and a changed service name would leave the stored ones out of reach.
 */
#include "mail/passwords.hpp"

namespace quorvel::mail {

Result<CredentialEntry> credential_entry(platform::Platform& store, const std::string& account_id) {
  // The store takes any pair; the entry is only named here, nothing stored is touched.
  return CredentialEntry{&store, std::string(kPasswordService), account_id};
}

Result<std::string> get_password(platform::Platform& store, const std::string& account_id) {
  auto entry = credential_entry(store, account_id);
  if (!entry) return entry;
  auto secret = entry->store->credential_get(entry->service, entry->user);
  // A failing store and an absent entry give the same message, so callers cannot tell the two
  // apart.
  if (!secret || !secret->has_value()) return make_error(std::string(kMissingPassword));
  return std::move(**secret);
}

Result<void> save_password(platform::Platform& store, const std::string& account_id, const std::string& password) {
  auto entry = credential_entry(store, account_id);
  if (!entry) return entry;
  if (auto stored = entry->store->credential_set(entry->service, entry->user, password); !stored) {
    return make_error("No se pudo guardar la contraseña: " + stored.error());
  }
  return {};
}

Result<void> delete_password(platform::Platform& store, const std::string& account_id) {
  auto entry = credential_entry(store, account_id);
  if (!entry) return entry;
  auto deleted = entry->store->credential_delete(entry->service, entry->user);
  if (!deleted) return deleted;
  return {};
}

}  // namespace quorvel::mail
