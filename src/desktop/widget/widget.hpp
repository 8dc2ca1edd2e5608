#pragma once
// The widget: its geometry, its placement, the tab drag and snap commands and the watcher thread.
#include "desktop/widget/drag.hpp"
#include "desktop/widget/geometry.hpp"
#include "desktop/widget/placement.hpp"
#include "desktop/widget/watcher.hpp"

namespace quorvel::widget {

// Registers the bodies of `drag_widget_tab` and `snap_widget`, the watcher thread, and the placement
// steps the window rules use.
void install_widget(desktop::App& app);

}  // namespace quorvel::widget
