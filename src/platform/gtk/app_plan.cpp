#include "platform/gtk/app_plan.hpp"

#include <memory>

#include "config/window_labels.hpp"

namespace quorvel::platform::gtk {

AppPlan app_plan(std::shared_ptr<const config::Context> context) {
  AppPlan out;
  out.identifier = context->config.identity.identifier;
  for (const config::WindowConfig& w : context->config.windows) {
    if (!w.create) continue;
    out.windows.push_back(w);
    // The main window's page runs the session (it tells the back end which window to show at start)
    // and hands the items to the reminders, so it loads at start; a hidden window's page would only
    // hold memory until the window is shown.
    if (w.label != config::window_labels::kMain) out.pages_loaded_when_shown.push_back(w.label);
  }
  // The context owns the embedded files; the lookup keeps it alive.
  out.assets = [context](const std::string& path) -> std::optional<Asset> {
    auto found = context->assets.get(path);
    if (!found) return std::nullopt;
    return Asset{std::move(found->bytes), std::move(found->mime)};
  };
  out.capability = context->config.capability;
  const config::Image& icon = context->default_window_icon;
  out.icon = IconImage{icon.width, icon.height, std::vector<std::uint8_t>(icon.rgba.begin(), icon.rgba.end())};
  return out;
}

}  // namespace quorvel::platform::gtk
