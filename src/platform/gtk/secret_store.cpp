#include "platform/gtk/secret_store.hpp"

#include <libsecret/secret.h>

namespace quorvel::platform::gtk {
namespace {

const SecretSchema* schema() {
  static const SecretSchema kSchema = {
      "com.halvik.quorvel.Credential",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &kSchema;
}

Error take_error(GError* error, const char* fallback) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : fallback;
  if (error != nullptr) g_error_free(error);
  return make_error(text);
}

}  // namespace

Result<std::optional<std::string>> secret_get(const std::string& service, const std::string& user) {
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", service.c_str(), "user",
                                              user.c_str(), nullptr);
  if (error != nullptr) return take_error(error, "the credential store failed");
  if (secret == nullptr) return std::optional<std::string>{};
  std::string out = secret;
  secret_password_free(secret);
  return std::optional<std::string>{std::move(out)};
}

Result<void> secret_set(const std::string& service, const std::string& user, const std::string& secret) {
  GError* error = nullptr;
  std::string label = user + "." + service;
  gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                               nullptr, &error, "service", service.c_str(), "user", user.c_str(),
                                               nullptr);
  if (!stored || error != nullptr) return take_error(error, "the credential store did not keep the secret");
  return {};
}

Result<bool> secret_delete(const std::string& service, const std::string& user) {
  GError* error = nullptr;
  gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service", service.c_str(), "user",
                                                user.c_str(), nullptr);
  if (error != nullptr) return take_error(error, "the credential store failed");
  return static_cast<bool>(removed);
}

}  // namespace quorvel::platform::gtk
