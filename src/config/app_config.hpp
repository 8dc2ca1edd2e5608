#pragma once
// The application configuration: the fixed description from which the host builds Quorvel at
// start-up (identity, build and bundle settings, security settings, the six windows and the one
// capability). It is a constant of the program; nothing of it is read from a file at run time.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/capability.hpp"

namespace quorvel::config {

// The switches every window passes to its web view (202 characters). They keep timers and rendering
// at full pace in hidden, covered or background windows; the first one turns off four browser
// features by name. The web view here has no command line of its own, so the host keeps them as
// data and applies what it can (timers of hidden views already run at full pace).
inline constexpr std::string_view kAdditionalBrowserArgs =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,CalculateNativeWinOcclusion "
    "--disable-background-timer-throttling --disable-renderer-backgrounding "
    "--disable-backgrounding-occluded-windows";

// The application identifier: it names the per-user data folder and the credential store's entries,
// so it never changes between versions.
inline constexpr std::string_view kIdentifier = "com.halvik.quorvel";

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string to_string() const;
  bool operator==(const SemVer&) const = default;
};

struct Identity {
  std::string product_name;  // also the title of the main and login windows
  SemVer version;
  std::string identifier;    // names the per-user data folder; never changes between versions
};

// The package information: display name, version and description.
struct PackageInfo {
  std::string name;
  SemVer version;
  std::string description;
};

struct BuildSettings {
  std::string frontend_dist;  // the built front end, relative to the source tree; embedded at build time
  std::string dev_url;        // a development build's page server; a release build never contacts it
};

// One entry of the executable's version block string table.
struct VersionString {
  std::string key;
  std::string value;
  bool operator==(const VersionString&) const = default;
};

// The one dependency the executable's manifest declares.
struct ManifestDependency {
  std::string name;
  std::string version;
  std::string processor_architecture;
  std::string language;
  std::string public_key_token;
};

struct BundleSettings {
  std::vector<std::string> icons;             // files relative to the source tree
  std::uint16_t icon_group_id = 0;            // the executable's icon group resource
  std::vector<std::uint32_t> icon_sizes;      // square images of the icon, in stored order
  std::uint32_t icon_bits_per_pixel = 0;
  std::string licence_file;                   // relative to the source tree
  std::array<std::uint16_t, 4> file_version{};
  std::array<std::uint16_t, 4> product_version{};
  std::string string_table;                   // language and code page: neutral, Unicode
  std::vector<VersionString> version_strings;
  ManifestDependency manifest_dependency;
};

struct SecuritySettings {
  std::optional<std::string> csp;      // none
  std::optional<std::string> dev_csp;  // none
  bool freeze_prototype = false;
  bool with_global_api = false;        // the page carries its own copy of the host's script API
  bool asset_protocol = false;         // a page cannot load local files by path
  bool isolation = false;              // the page's requests reach the host directly
  std::vector<std::string> capabilities;  // the configuration itself lists none
};

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

struct Position {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Position&) const = default;
};

enum class Theme { light, dark };

// One window with every option the host builds it with. Sizes are logical pixels; an unset
// optional means the option is not set and the host's default applies.
struct WindowConfig {
  std::string label;
  std::string title;
  std::string url;  // a page of the embedded front end, relative to the page origin
  Size size;
  std::optional<Size> min_size;
  std::optional<Size> max_size;
  std::optional<Position> position;
  bool center = false;
  bool resizable = true;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool shadow = true;

  bool create = true;
  bool visible = false;
  bool focus = true;
  bool focusable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool always_on_bottom = false;
  bool content_protected = false;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  bool incognito = false;
  bool use_https_scheme = false;
  bool javascript_disabled = false;
  bool browser_extensions_enabled = false;
  bool general_autofill_enabled = true;

  std::optional<std::string> user_agent;
  std::optional<Theme> theme;
  std::optional<std::string> window_classname;
  std::optional<bool> prevent_overflow;
  std::optional<std::string> background_color;
  std::optional<std::string> window_effects;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  std::optional<std::string> data_directory;
  std::optional<bool> devtools;
  std::optional<bool> background_throttling;

  std::string additional_browser_args;
};

struct AppConfig {
  Identity identity;
  BuildSettings build;
  BundleSettings bundle;
  SecuritySettings security;
  bool tray_icon = false;                  // the desktop shell makes the tray icon in code
  std::vector<std::string> plugin_settings;  // empty: every plugin runs with its defaults
  std::vector<WindowConfig> windows;       // in the order the host creates them
  Capability capability;
};

PackageInfo package_info();
AppConfig app_config();

// The window with this label, or none.
const WindowConfig* find_window(const AppConfig& config, std::string_view label);

// The address a window loads: the page origin joined with the window's url.
std::string page_url(const WindowConfig& window);

}  // namespace quorvel::config
