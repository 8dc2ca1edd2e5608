/*
 * Gives the page one credential entry and a way to open links. Each secret call compares the key
 * with the permitted one and only then goes to the platform's credential store, under a fixed
 * service name. The command bodies registered at the end call these functions and turn their
 * results into replies, so the page gets a JSON text or an error text.
 */
#include "desktop/cloud_secret.hpp"

#include "config/external_link.hpp"
#include "desktop/app.hpp"

namespace quorvel::desktop {
namespace {

const std::string service(cloud_secret_service);

Error key_refused() { return make_error(std::string(key_refused_text)); }


}  // namespace

Result<std::optional<std::string>> cloud_secret_get(platform::Platform& p, const std::string& key) {
  if (key != cloud_secret_key) return key_refused();
  return p.credential_get(service, key);
}

Result<void> cloud_secret_set(platform::Platform& p, const std::string& key, const std::string& value) {
  if (key != cloud_secret_key) return key_refused();
  return p.credential_set(service, key, value);
}

Result<void> cloud_secret_delete(platform::Platform& p, const std::string& key) {
  if (key != cloud_secret_key) return key_refused();
  auto deleted = p.credential_delete(service, key);
  if (!deleted) return deleted;
  return {};
}

void open_url(platform::Platform& p, const std::string& url) {
  if (config::is_external_link(url)) p.open_external(url);
}

void install_cloud_secret_commands(App& app) {
  auto& d = app.dispatcher;
  d.on<cmd::CloudSecretGet>([](App& a, cmd::CloudSecretGet c) -> Outcome {
    auto secret = cloud_secret_get(a.platform, c.key);
    if (!secret) return secret;
    // The call itself has succeeded by now; the inner optional says whether an entry exists, so a
    // missing one answers null and not an error.
    return *secret ? reply::text(**secret) : reply::null();
  });
  d.on<cmd::CloudSecretSet>([](App& a, cmd::CloudSecretSet c) -> Outcome {
    auto stored = cloud_secret_set(a.platform, c.key, c.value);
    if (!stored) return stored;
    return reply::null();
  });
  d.on<cmd::CloudSecretDelete>([](App& a, cmd::CloudSecretDelete c) -> Outcome {
    auto deleted = cloud_secret_delete(a.platform, c.key);
    if (!deleted) return deleted;
    return reply::null();
  });
  d.on<cmd::OpenUrl>([](App& a, cmd::OpenUrl c) -> Outcome {
    // A link that is_external_link does not take is dropped, and the page still gets null.
    open_url(a.platform, c.url);
    return reply::null();
  });
}

}  // namespace quorvel::desktop
