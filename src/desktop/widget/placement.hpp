#pragma once
// The widget's placement on the desktop: the geometry of geometry.hpp carried out through the
// platform's window queries and requests. Every failed request is ignored; a failed query takes the
// fall-back each function names.
#include <optional>
#include <string>

#include "desktop/widget/geometry.hpp"
#include "desktop/windows.hpp"
#include "platform/platform.hpp"

namespace quorvel::widget {

inline const std::string widget_label = desktop::windows::kWidget;

// The work area of the window's current monitor, else of the primary monitor, else none.
std::optional<Rect> monitor_work_area(platform::Platform& p, const std::string& label);

// Moves the window to the top right of its work area; nothing when the area or the width is unknown.
// `requested` is a logical size just asked for: the platform resizes asynchronously, so the width
// comes from it (at the window's scale) rather than from a read that may still give the old size.
void place_top_right(platform::Platform& p, const std::string& label,
                     std::optional<Size> requested = std::nullopt);

// Turns the window into the tab at the edge of its work area nearest to its centre and keeps it on top.
// Without its position, size or work area it only takes the top tab's size and answers top.
Edge nearest_edge(platform::Platform& p, const std::string& label);

// Expands the tab into the 300 × 500 widget centred on it, inside its work area, or at the top right
// when its geometry cannot be read; keeps it on top.
void expand_widget(platform::Platform& p, const std::string& label);

// The platform's size request for a logical size.
void request_size(platform::Platform& p, const std::string& label, Size logical);

// The JSON text of an edge, for "widget:edge".
std::string edge_json(Edge edge);

}  // namespace quorvel::widget
