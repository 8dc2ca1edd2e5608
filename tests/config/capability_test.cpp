/*
 * Checks which windows and pages may ask the host for which operations. The tests take the
 * capability from app_config() and pass it to allows() with a window label, a page address and an
 * operation name. A request passes only when the label, the page's origin and the operation's
 * permission all fit, and the tests break one of these at a time. The last test edits its own
 * copy, so the configuration the other tests read stays as it is.
 */
#include "config/capability.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "config/app_config.hpp"

namespace quorvel::config {
namespace {

// The order counts: the list is compared as a whole with the capability's windows.
const char* const kLabels[] = {"main", "widget", "quickadd", "alarm", "detail", "login"};
constexpr const char* kPage = "quorvel://localhost/index.html";

TEST(Capability, EverySixWindowsPageMayAskForEveryHostOperation) {
  const auto capability = app_config().capability;
  EXPECT_EQ(capability.windows, std::vector<std::string>(std::begin(kLabels), std::end(kLabels)));
  for (const char* label : kLabels) {
    for (const auto& op : kHostOperations) {
      EXPECT_TRUE(allows(capability, label, kPage, op.name)) << label << " " << op.name;
    }
  }
}

TEST(Capability, GrantsTheDefaultSetsAndTwoWindowPermissionsButNothingOfAutostart) {
  const auto permissions = app_config().capability.permissions;
  // These are 13 different names, so together with the size check below they leave no room for a
  // further or repeated permission.
  for (const char* grant : {"core:app:default", "core:event:default", "core:image:default", "core:menu:default",
                            "core:path:default", "core:resources:default", "core:tray:default",
                            "core:webview:default", "core:window:default", "core:window:allow-set-size",
                            "core:window:allow-start-dragging", "notification:default", "opener:default"}) {
    EXPECT_NE(std::find(permissions.begin(), permissions.end(), grant), permissions.end()) << grant;
  }
  EXPECT_EQ(permissions.size(), 13u);
  EXPECT_TRUE(std::none_of(permissions.begin(), permissions.end(),
                           [](const std::string& p) { return p.starts_with("autostart"); }));
  EXPECT_TRUE(app_config().capability.remote_urls.empty());
}

TEST(Capability, RefusesOtherWindowsOriginsAndOperations) {
  const auto capability = app_config().capability;
  struct Case {
    const char* label;
    const char* page;
    const char* operation;
    bool allowed;
  };
  const Case cases[] = {
      {"main", "quorvel://localhost/", "plugin:emit", true},
      {"main", "quorvel://localhost", "plugin:emit", true},
      {"login", "quorvel://localhost/index.html?x=1#top", "plugin:set_size", true},
      // Labels match exactly.
      {"Main", kPage, "plugin:emit", false},
      {"settings", kPage, "plugin:emit", false},
      {"", kPage, "plugin:emit", false},
      // Only the application's own origin.
      {"main", "quorvel://localhost.example.com/", "plugin:emit", false},
      {"main", "quorvel://localhost:8080/", "plugin:emit", false},
      {"main", "quorvel://localhost@example.com/", "plugin:emit", false},
      {"main", "http://localhost/index.html", "plugin:emit", false},
      {"main", "https://example.com/quorvel://localhost/", "plugin:emit", false},
      {"main", "", "plugin:emit", false},
      // Own commands and unknown names are no host operations.
      {"main", kPage, "mail_stats", false},
      {"main", kPage, "plugin:autostart_enable", false},
      {"main", kPage, "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(allows(capability, c.label, c.page, c.operation), c.allowed)
        << c.label << " " << c.page << " " << c.operation;
  }
}

TEST(Capability, AnOperationNeedsItsOwnGrant) {
  auto capability = app_config().capability;
  // Removing one permission must stop the operation that depends on it and leave plugin:emit,
  // which rests on another, working.
  std::erase(capability.permissions, "notification:default");
  EXPECT_FALSE(allows(capability, "main", kPage, "plugin:notification_permission"));
  EXPECT_TRUE(allows(capability, "main", kPage, "plugin:emit"));

  // With local off, the application's own pages are refused although window and permission still
  // match.
  capability.local = false;
  EXPECT_FALSE(allows(capability, "main", kPage, "plugin:emit"));
}

}  // namespace
}  // namespace quorvel::config
