#pragma once
// The credential store: the Secret Service (libsecret), entries keyed by the attributes `service` and
// `user`. There is no fallback: without a store every call fails with the store's own text.
#include <optional>
#include <string>

#include "records/result.hpp"

namespace quorvel::platform::gtk {

Result<std::optional<std::string>> secret_get(const std::string& service, const std::string& user);
Result<void> secret_set(const std::string& service, const std::string& user, const std::string& secret);
// true when an entry was removed.
Result<bool> secret_delete(const std::string& service, const std::string& user);

}  // namespace quorvel::platform::gtk
