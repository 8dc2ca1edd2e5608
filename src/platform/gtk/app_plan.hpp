#pragma once
// The GTK desktop's view of the generated application context.
#include <memory>

#include "config/context.hpp"
#include "platform/gtk/window_plan.hpp"

namespace quorvel::platform::gtk {

AppPlan app_plan(std::shared_ptr<const config::Context> context);

}  // namespace quorvel::platform::gtk
