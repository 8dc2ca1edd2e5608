/*
 * Reads, writes and removes secrets through libsecret's blocking calls, with one schema that names
 * the two attributes of an entry. A read first searches for all matches and refuses when there are
 * several, then looks the value up and accepts it only as UTF-8. Failures from libsecret pass
 * through one function that sorts them into an unreachable store or a failing one. The calls wait
 * for the service, so the calling thread stands still meanwhile, for instance during an unlock
 * prompt.
 */
#include "platform/gtk/secret_store.hpp"

#include <libsecret/secret.h>

#include <string>

#include "config/app_config.hpp"
#include "platform/credential_errors.hpp"
#include "platform/gtk/owned.hpp"

namespace quorvel::platform::gtk {
namespace {

// Entries are identified by the pair (service, user) alone, whoever stored them.
const SecretSchema* schema() {
  // Both objects are static because the schema keeps a bare pointer into the name's buffer; the
  // name must be built first and live as long as the schema.
  static const std::string kName = std::string(config::kIdentifier) + ".Credential";
  static const SecretSchema kSchema = {
      kName.c_str(),
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &kSchema;
}

// A failure of the session bus or of the service's presence on it means the store cannot be reached;
// anything the service itself answers (a locked collection, a dismissed prompt) is a store failure.
Error take_error(GError* failure, const char* fallback) {
  // Takes ownership of the error, so callers must not free it. A null error is allowed and yields
  // a store failure with the fallback text.
  const OwnedError error(failure);
  const std::string cause = error != nullptr && error->message != nullptr ? error->message : fallback;
  const bool unreachable = error != nullptr && (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR);
  return make_error(unreachable ? credential_errors::store_unreachable(cause) : credential_errors::store_failed(cause));
}

// The labels of the entries that match, when more than one does.
Result<void> refuse_ambiguous(const std::string& service, const std::string& user) {
  GError* error = nullptr;
  const Owned<GHashTable, g_hash_table_unref> attributes(
      secret_attributes_build(schema(), "service", service.c_str(), "user", user.c_str(), nullptr));
  // SECRET_SEARCH_ALL is what makes duplicates visible; without it the search stops at one match.
  // The secrets themselves are not asked for, only the items and their labels.
  GList* found = secret_service_search_sync(nullptr, schema(), attributes.get(), SECRET_SEARCH_ALL, nullptr, &error);
  if (error != nullptr) return take_error(error, "the credential store failed");
  const guint count = g_list_length(found);
  std::string list;
  for (GList* item = found; item != nullptr; item = item->next) {
    const OwnedText label(secret_item_get_label(SECRET_ITEM(item->data)));
    // The bracket comes with the first label, even an empty one, so labels "a" and "b" read "[a,
    // b]" once the closing bracket is added.
    list += list.empty() ? "[" : ", ";
    list += label != nullptr ? label.get() : "";
  }
  g_list_free_full(found, g_object_unref);
  if (count > 1) return make_error(credential_errors::ambiguous(count, list + "]"));
  return {};
}

}  // namespace

Result<std::optional<std::string>> secret_get(const std::string& service, const std::string& user) {
  if (auto single = refuse_ambiguous(service, user); !single) return make_error(single.error());
  GError* error = nullptr;
  const Owned<SecretValue, secret_value_unref> value(secret_password_lookup_binary_sync(
      schema(), nullptr, &error, "service", service.c_str(), "user", user.c_str(), nullptr));
  if (error != nullptr) return take_error(error, "the credential store failed");
  // No error and no value means that no entry matches, which is a success holding an empty
  // optional, distinct from a stored empty secret.
  if (value == nullptr) return std::optional<std::string>{};
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  // The length comes from libsecret and not from a terminator, so zero bytes inside the secret are
  // kept.
  std::string out(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
  if (!g_utf8_validate(out.data(), static_cast<gssize>(out.size()), nullptr)) {
    return make_error(std::string(credential_errors::not_utf8));
  }
  return std::optional<std::string>{std::move(out)};
}

Result<void> secret_set(const std::string& service, const std::string& user, const std::string& secret) {
  GError* error = nullptr;
  std::string label = user + "." + service;
  gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                               nullptr, &error, "service", service.c_str(), "user", user.c_str(),
                                               nullptr);
  // Either sign of failure counts. When the call reports false without an error, take_error
  // receives null and the fallback text is used.
  if (!stored || error != nullptr) return take_error(error, "the credential store did not keep the secret");
  return {};
}

Result<bool> secret_delete(const std::string& service, const std::string& user) {
  GError* error = nullptr;
  gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service", service.c_str(), "user",
                                                user.c_str(), nullptr);
  if (error != nullptr) return take_error(error, "the credential store failed");
  // Finding nothing to remove is not an error: the result is then a success holding false.
  return static_cast<bool>(removed);
}

}  // namespace quorvel::platform::gtk
