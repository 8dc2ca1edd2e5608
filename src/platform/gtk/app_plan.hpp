#pragma once
// The GTK desktop's view of the generated application context.
#include <any>
#include <memory>

#include "config/context.hpp"
#include "platform/gtk/window_plan.hpp"
#include "records/result.hpp"

namespace quorvel::platform::gtk {

AppPlan app_plan(std::shared_ptr<const config::Context> context);

// The context as `Platform::build` receives it: a std::shared_ptr<const config::Context>.
Result<AppPlan> app_plan_from_context(const std::any& context);

}  // namespace quorvel::platform::gtk
