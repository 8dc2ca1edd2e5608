#include "platform/gtk/app_plan.hpp"

#include <memory>

namespace quorvel::platform::gtk {

AppPlan app_plan(std::shared_ptr<const config::Context> context) {
  AppPlan out;
  out.identifier = context->config.identity.identifier;
  for (const config::WindowConfig& w : context->config.windows) {
    if (w.create) out.windows.push_back(w);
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
