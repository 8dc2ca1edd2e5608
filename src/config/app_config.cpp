/*
 * Builds the application's configuration out of constants and a table with one row per window.
 * app_config gathers the parts and goes through that table twice: window_from turns each row into
 * a WindowConfig, and app_capability collects the labels that the grants apply to. A new row
 * therefore yields both a window and its right to the granted host operations. The identity, the
 * package information and the bundle's version block share one version constant. find_window and
 * page_url then work on a finished configuration.
 */
#include "config/app_config.hpp"

#include "config/origin.hpp"
#include "config/window_labels.hpp"

namespace quorvel::config {

namespace {

constexpr SemVer kVersion{0, 2, 7};
constexpr std::string_view kProductName = "Quorvel";
constexpr std::string_view kDescription = "Minimal desktop task reminders";
constexpr std::string_view kPage = "index.html";

// One row of the window table; every other option is the same for all six windows.
struct WindowRow {
  std::string_view label;
  std::string_view title;
  Size size;
  // Copied as it is: std::nullopt leaves the WindowConfig without a minimum, so the host's default
  // applies.
  std::optional<Size> min_size;
  bool center;
  bool resizable;
  bool decorations;
  bool transparent;
  bool always_on_top;
  bool in_taskbar;
  bool shadow;
};

// label, title, size, minimum size, centred, resizable, decorations, transparent, always on top,
// in the taskbar, shadow. The host creates the windows in this order.
const WindowRow kWindowRows[] = {
    {window_labels::kMain, kProductName, {880, 640}, Size{380, 560}, true, true, true, false, false, true, true},
    {window_labels::kWidget, "Tareas de hoy", {300, 500}, Size{24, 24}, false, true, false, true, true, false, false},
    {window_labels::kQuickadd, "Nueva tarea", {360, 640}, std::nullopt, true, true, false, true, true, false, false},
    {window_labels::kAlarm, "Alarma de reunión", {380, 250}, Size{260, 180}, true, true, false, true, true, false, false},
    {window_labels::kDetail, "Detalle", {360, 430}, std::nullopt, true, false, false, true, true, false, false},
    {window_labels::kLogin, kProductName, {380, 600}, std::nullopt, true, false, false, true, false, true, false},
};

WindowConfig window_from(const WindowRow& row) {
  WindowConfig w;
  w.label = row.label;
  w.title = row.title;
  w.url = kPage;
  w.size = row.size;
  w.min_size = row.min_size;
  w.center = row.center;
  w.resizable = row.resizable;
  w.decorations = row.decorations;
  w.transparent = row.transparent;
  w.always_on_top = row.always_on_top;
  // The table says whether a window is in the taskbar and WindowConfig whether it is kept out, so
  // the value is inverted: the main window's true becomes false.
  w.skip_taskbar = !row.in_taskbar;
  w.shadow = row.shadow;
  w.additional_browser_args = kAdditionalBrowserArgs;
  return w;  // the remaining options keep the values WindowConfig gives them
}

Capability app_capability() {
  Capability c;
  // allows compares labels exactly, so taking them from the window table keeps the two in step; a
  // window missing here would be refused every host operation.
  for (const auto& row : kWindowRows) c.windows.emplace_back(row.label);
  c.local = true;
  // The entries of kHostOperations need four of these: the event default, set-size, start-dragging
  // and the notification default. Removing one refuses its operations to all windows.
  c.permissions = {
      "core:app:default",
      "core:event:default",
      "core:image:default",
      "core:menu:default",
      "core:path:default",
      "core:resources:default",
      "core:tray:default",
      "core:webview:default",
      "core:window:default",
      "core:window:allow-set-size",
      "core:window:allow-start-dragging",
      "notification:default",
      "opener:default",
  };
  return c;
}

BundleSettings bundle_settings() {
  BundleSettings b;
  b.icons = {"icons/icon.ico"};
  b.icon_group_id = 32512;
  b.icon_sizes = {32, 16, 24, 48, 64, 256};
  b.icon_bits_per_pixel = 32;
  b.licence_file = "legal/licencia.rtf";
  // The version block takes four 16-bit numbers, so 0.2.7 becomes {0, 2, 7, 0}, while the strings
  // below carry "0.2.7". A part above 65535 would lose its high bits in the cast.
  b.file_version = {static_cast<std::uint16_t>(kVersion.major), static_cast<std::uint16_t>(kVersion.minor),
                    static_cast<std::uint16_t>(kVersion.patch), 0};
  b.product_version = b.file_version;
  b.string_table = "000004b0";  // language neutral, Unicode (UTF-16) code page
  const auto v = kVersion.to_string();
  b.version_strings = {
      {"CompanyName", "Halvik Systems"},
      {"FileDescription", std::string(kProductName)},
      {"FileVersion", v},
      {"LegalCopyright", "© 2026 Halvik Systems"},
      {"ProductName", std::string(kProductName)},
      {"ProductVersion", v},
  };
  b.manifest_dependency = {"Microsoft.Windows.Common-Controls", "6.0.0.0", "*", "*",
                           "6595b64144ccf1df"};
  return b;
}

}  // namespace

std::string SemVer::to_string() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

PackageInfo package_info() {
  return {std::string(kProductName), kVersion, std::string(kDescription)};
}

AppConfig app_config() {
  AppConfig c;
  c.identity = {std::string(kProductName), kVersion, std::string(kIdentifier)};
  c.build = {"ui/dist", "http://localhost:1420"};
  c.bundle = bundle_settings();
  c.security = {};
  for (const auto& row : kWindowRows) c.windows.push_back(window_from(row));
  c.capability = app_capability();
  return c;
}

// The result points into config.windows, so it is valid only while that configuration lives and
// its vector is unchanged; calling this on a temporary app_config() leaves it dangling. If labels
// repeat, the first match wins.
const WindowConfig* find_window(const AppConfig& config, std::string_view label) {
  for (const auto& w : config.windows) {
    if (w.label == label) return &w;
  }
  return nullptr;
}

// No separator is added: with a url of "index.html" the slash has to come from the end of the
// origin.
std::string page_url(const WindowConfig& window) {
  return std::string(kPageOrigin) + window.url;
}

}  // namespace quorvel::config
