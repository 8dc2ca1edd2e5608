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

Result<AppPlan> app_plan_from_context(const std::any& context) {
  if (const auto* shared = std::any_cast<std::shared_ptr<const config::Context>>(&context); shared != nullptr && *shared) {
    return app_plan(*shared);
  }
  if (const auto* shared = std::any_cast<std::shared_ptr<config::Context>>(&context); shared != nullptr && *shared) {
    return app_plan(*shared);
  }
  return make_error("the application context is missing");
}

}  // namespace quorvel::platform::gtk
