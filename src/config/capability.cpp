/*
 * Decides whether a page may perform a host operation: allows gets the needed grant from
 * required_grant, then checks window, page and permission, refusing at the first failure.
 */
#include "config/capability.hpp"

#include <algorithm>

namespace quorvel::config {

namespace {
bool contains(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}
}  // namespace

std::string_view required_grant(std::string_view operation) {
  for (const auto& op : kHostOperations) {
    if (op.name == operation) return op.grant;
  }
  return {};
}

bool allows(const Capability& capability, std::string_view label, std::string_view page_uri,
            std::string_view operation) {
  const auto grant = required_grant(operation);
  // Unknown operations stop here, so an empty string among the permissions could not grant them.
  if (grant.empty()) return false;
  if (!contains(capability.windows, label)) return false;
  if (!capability.local || !is_own_page(page_uri)) return false;
  return contains(capability.permissions, grant);
}

}  // namespace quorvel::config
