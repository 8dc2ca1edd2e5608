#pragma once
// Where the user left the expanded widget, kept in the data folder (widget-place) so that it shows
// there again, also after a restart, as long as that place lies on a work area; else at the top right.
#include <optional>
#include <string>
#include <string_view>

#include "desktop/app.hpp"
#include "desktop/widget/geometry.hpp"

namespace quorvel::widget {

// "x y" in physical pixels, one line; none for a text of any other shape.
std::string kept_place_text(Point place);
std::optional<Point> parse_kept_place(std::string_view text);

// Reads the kept place into the state at start; nothing without a file or with an unreadable one.
void load_kept_place(desktop::App& app);

// Notes where the expanded widget stands now, writing the file when that changed.
void keep_expanded_place(desktop::App& app, const std::string& label);

// Moves the expanded widget to its kept place when its centre there lies on a work area, else to
// the top right of its work area; by the expanded size asked for, as the resize may not have happened.
void place_expanded(desktop::App& app, const std::string& label);

}  // namespace quorvel::widget
