#pragma once
// The cloud session's refresh token in the credential store, and the opening of links with the
// user's default application.
#include <optional>
#include <string>
#include <string_view>

#include "records/result.hpp"

namespace quorvel::platform {
class Platform;
}

namespace quorvel::desktop {

class App;

inline constexpr std::string_view cloud_secret_service = "Quorvel.Cloud";
inline constexpr std::string_view cloud_secret_key = "refresh-token";
inline constexpr std::string_view key_refused_text = "Clave no permitida";

// Only "refresh-token", byte for byte, names an entry; any other key is refused before the store is
// touched. The errors are the store's own texts.
Result<std::optional<std::string>> cloud_secret_get(platform::Platform& p, const std::string& key);
Result<void> cloud_secret_set(platform::Platform& p, const std::string& key, const std::string& value);
// A missing entry counts as deleted.
Result<void> cloud_secret_delete(platform::Platform& p, const std::string& key);

// Hands a link to the default application as one argument when config::is_external_link takes it;
// drops anything else.
void open_url(platform::Platform& p, const std::string& url);

// Registers the bodies of cloud_secret_get, cloud_secret_set, cloud_secret_delete and open_url.
void install_cloud_secret_commands(App& app);

}  // namespace quorvel::desktop
