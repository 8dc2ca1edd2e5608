/*
 * Compares the application configuration with literal values, so a deliberate change to a checked
 * setting has to be made here as well. Window options that differ are held in a local table walked
 * in step with the configured windows, while options common to all windows are checked in a
 * separate loop. The bundle test also opens files under QUORVEL_SOURCE_DIR, so it depends on the
 * source tree as well as on the configuration. Each test fetches its own configuration, and none
 * needs another to have run.
 */
#include "config/app_config.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "config/context.hpp"

namespace quorvel::config {
namespace {

TEST(AppConfig, IdentityAndPackageInformation) {
  const auto context = generated_context();
  EXPECT_EQ(context.config.identity.product_name, "Quorvel");
  EXPECT_EQ(context.config.identity.identifier, "com.halvik.quorvel");
  // The outer parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(context.config.identity.version, (SemVer{0, 2, 7}));
  EXPECT_EQ(context.config.identity.version.to_string(), "0.2.7");
  EXPECT_EQ(context.package_info.name, "Quorvel");
  EXPECT_EQ(context.package_info.version.to_string(), "0.2.7");
  EXPECT_EQ(context.package_info.description, "Minimal desktop task reminders");
}

// Rows are filled by position, so the order of the seven flags must match the table below.
// `in_taskbar` has the opposite sense to the configuration's `skip_taskbar`, and an empty
// `min_size` means that no minimum is set.
struct Row {
  const char* label;
  const char* title;
  Size size;
  std::optional<Size> min_size;
  bool center, resizable, decorations, transparent, always_on_top, in_taskbar, shadow;
};

// The window table as the product defines it, in creation order.
const Row kExpected[] = {
    {"main", "Quorvel", {880, 640}, Size{380, 560}, true, true, true, false, false, true, true},
    {"widget", "Tareas de hoy", {300, 500}, Size{24, 24}, false, true, false, true, true, false, false},
    {"quickadd", "Nueva tarea", {360, 640}, std::nullopt, true, true, false, true, true, false, false},
    {"alarm", "Alarma de reunión", {380, 250}, Size{260, 180}, true, true, false, true, true, false, false},
    {"detail", "Detalle", {360, 430}, std::nullopt, true, false, false, true, true, false, false},
    {"login", "Quorvel", {380, 600}, std::nullopt, true, false, false, true, false, true, false},
};

TEST(AppConfig, SixWindowsInTableOrderWithTheirOptions) {
  const auto config = app_config();
  // This must stop the test on a mismatch, because the loop indexes kExpected by the
  // configuration's window count.
  ASSERT_EQ(config.windows.size(), std::size(kExpected));
  for (std::size_t i = 0; i < config.windows.size(); ++i) {
    const auto& w = config.windows[i];
    const auto& e = kExpected[i];
    SCOPED_TRACE(e.label);
    EXPECT_EQ(w.label, e.label);
    EXPECT_EQ(w.title, e.title);
    EXPECT_EQ(w.size, e.size);
    EXPECT_EQ(w.min_size, e.min_size);
    EXPECT_EQ(w.center, e.center);
    EXPECT_EQ(w.resizable, e.resizable);
    EXPECT_EQ(w.decorations, e.decorations);
    EXPECT_EQ(w.transparent, e.transparent);
    EXPECT_EQ(w.always_on_top, e.always_on_top);
    EXPECT_EQ(w.skip_taskbar, !e.in_taskbar);
    EXPECT_EQ(w.shadow, e.shadow);
    // Compares addresses: the lookup must return the element inside `config` itself, not a copy.
    // Two windows sharing a label would also fail here, as one lookup cannot return both.
    EXPECT_EQ(find_window(config, e.label), &w);
  }
  EXPECT_EQ(find_window(config, "settings"), nullptr);
  // Labels are case-sensitive, so "Main" does not find "main".
  EXPECT_EQ(find_window(config, "Main"), nullptr);
}

TEST(AppConfig, OptionsSharedByEveryWindow) {
  const auto config = app_config();
  for (const auto& w : config.windows) {
    SCOPED_TRACE(w.label);
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(page_url(w), "quorvel://localhost/index.html");
    // Created at start-up, hidden until the shell shows them.
    EXPECT_TRUE(w.create);
    EXPECT_FALSE(w.visible);
    EXPECT_TRUE(w.focus && w.focusable);
    EXPECT_TRUE(w.maximizable && w.minimizable && w.closable);
    EXPECT_FALSE(w.fullscreen || w.maximized || w.always_on_bottom || w.content_protected);
    // This holds even for "widget", the one window in the table that is not centred.
    EXPECT_FALSE(w.position.has_value());
    EXPECT_FALSE(w.max_size.has_value());
    EXPECT_TRUE(w.drag_drop_enabled);
    EXPECT_FALSE(w.zoom_hotkeys_enabled);
    EXPECT_FALSE(w.incognito);  // a persistent profile: local storage survives restarts
    EXPECT_FALSE(w.use_https_scheme);
    EXPECT_FALSE(w.javascript_disabled);
    EXPECT_FALSE(w.browser_extensions_enabled);
    EXPECT_TRUE(w.general_autofill_enabled);
    // A failure prints the whole expression, not the member that was set; the trace above names
    // the window.
    EXPECT_FALSE(w.user_agent || w.theme || w.window_classname || w.prevent_overflow || w.background_color ||
                 w.window_effects || w.parent || w.proxy_url || w.data_directory || w.devtools ||
                 w.background_throttling);
    EXPECT_EQ(w.additional_browser_args, kAdditionalBrowserArgs);
  }
  // The comparison in the loop follows the constant wherever it goes, so the fixed length catches
  // an edit that makes the constant longer or shorter.
  EXPECT_EQ(kAdditionalBrowserArgs.size(), 202u);
}

TEST(AppConfig, SecurityAndApplicationSettings) {
  const auto config = app_config();
  // Only an absent policy passes; one that is present but empty would fail.
  EXPECT_FALSE(config.security.csp.has_value());
  EXPECT_FALSE(config.security.dev_csp.has_value());
  EXPECT_FALSE(config.security.freeze_prototype);
  EXPECT_FALSE(config.security.with_global_api);
  EXPECT_FALSE(config.security.asset_protocol);
  EXPECT_FALSE(config.security.isolation);
  EXPECT_TRUE(config.security.capabilities.empty());
  EXPECT_FALSE(config.tray_icon);
  EXPECT_TRUE(config.plugin_settings.empty());
  EXPECT_EQ(config.build.dev_url, "http://localhost:1420");
}

// Whether the text's braces balance, ignoring escaped ones: an unbalanced file does not open.
bool braces_balance(const std::string& text) {
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '{') {
      ++depth;
    } else if (text[i] == '}' && --depth < 0) {
      // The depth drops only when the character is a closing brace, since && tests that first.
      // Going below zero fails at once, so "}{" is refused although its counts are equal.
      return false;
    }
  }
  return depth == 0;
}

TEST(AppConfig, BundleFilesAndVersionBlock) {
  // `auto` makes a copy of the bundle, which stays valid after the configuration it came from is
  // gone.
  const auto bundle = app_config().bundle;
  const std::filesystem::path root = QUORVEL_SOURCE_DIR;
  // Must stop the test when it fails, because icons[0] is read next.
  ASSERT_EQ(bundle.icons.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_regular_file(root / bundle.icons[0])) << bundle.icons[0];

  std::ifstream in(root / bundle.licence_file, std::ios::binary);
  ASSERT_TRUE(in) << bundle.licence_file;
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  const std::string licence((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(licence.starts_with("{\\rtf1"));
  EXPECT_TRUE(braces_balance(licence));

  // The three-part version 0.2.7 is padded with a zero to fill the four 16-bit numbers.
  const std::array<std::uint16_t, 4> version{0, 2, 7, 0};
  EXPECT_EQ(bundle.file_version, version);
  EXPECT_EQ(bundle.product_version, version);
  // Five of the six entries are compared below; the remaining one only counts towards the size.
  EXPECT_EQ(bundle.version_strings.size(), 6u);
  const std::pair<const char*, const char*> fixed[] = {
      {"CompanyName", "Halvik Systems"}, {"FileDescription", "Quorvel"}, {"FileVersion", "0.2.7"},
      {"ProductName", "Quorvel"},        {"ProductVersion", "0.2.7"},
  };
  for (const auto& [key, value] : fixed) {
    // Searches for key and value together, so the order of the entries is free but a right key
    // with a wrong value fails.
    EXPECT_NE(std::find(bundle.version_strings.begin(), bundle.version_strings.end(), VersionString{key, value}),
              bundle.version_strings.end())
        << key;
  }
}

}  // namespace
}  // namespace quorvel::config
