/*
 * Remembers where the expanded widget stood, across runs. ReminderState holds the working copy:
 * load_kept_place fills it from a small text file, keep_expanded_place updates it and rewrites the
 * file, and place_expanded reads only the state.
 */
#include "desktop/widget/kept_place.hpp"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "desktop/widget/placement.hpp"
#include "mail/data_folder.hpp"

namespace quorvel::widget {

namespace {

constexpr const char* kPlaceFile = "widget-place";

// The whole word must be a number within 32 bits: an empty word, "12px" or "+5" gives nothing.
std::optional<std::int32_t> number(std::string_view word) {
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc{} || end != word.data() + word.size()) return std::nullopt;
  return value;
}

std::optional<std::filesystem::path> place_file(platform::Platform& p) {
  auto data = mail::data_folder(p);
  if (!data) return std::nullopt;
  return *data / kPlaceFile;
}

}  // namespace

std::string kept_place_text(Point place) { return std::to_string(place.x) + " " + std::to_string(place.y) + "\n"; }

// "1604 16\n" gives (1604, 16). The text splits at the first space, so a second space makes the y
// part invalid.
std::optional<Point> parse_kept_place(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  const auto space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const auto x = number(text.substr(0, space));
  const auto y = number(text.substr(space + 1));
  if (!x || !y) return std::nullopt;
  return Point{*x, *y};
}

void load_kept_place(desktop::App& app) {
  const auto file = place_file(app.platform);
  if (!file) return;
  // A missing file needs no test of its own: it yields empty text, which does not parse, and the
  // state stays as it was.
  std::ifstream in(*file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const auto place = parse_kept_place(text.str());
  if (place) app.reminder.with([&](desktop::ReminderState& s) { s.widget_place = place; });
}

void keep_expanded_place(desktop::App& app, const std::string& label) {
  const auto place = app.platform.outer_position(label);
  if (!place) return;
  // Comparing and storing in one access means an unmoved widget causes no file write.
  const bool changed = app.reminder.with([&](desktop::ReminderState& s) {
    if (s.widget_place == place) return false;
    s.widget_place = place;
    return true;
  });
  const auto file = place_file(app.platform);
  // Without a data folder the new place still counts for this run.
  if (!changed || !file) return;
  // Written beside the real file and renamed over it, so a write that fails or stops halfway
  // leaves the earlier place intact. The inner scope closes the stream before the rename.
  auto temporary = *file;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << kept_place_text(*place);
    if (!out.flush()) return;
  }
  std::error_code ignored;
  std::filesystem::rename(temporary, *file, ignored);
}

void place_expanded(desktop::App& app, const std::string& label) {
  auto& p = app.platform;
  const auto kept = app.reminder.with([](desktop::ReminderState& s) { return s.widget_place; });
  const auto monitors = p.monitors();
  if (kept && monitors) {
    const PhysicalSize size = physical_size(expanded_size, p.scale_factor(label).value_or(1.0));
    const Size outer{static_cast<std::uint32_t>(std::max(size.width, 0)), static_cast<std::uint32_t>(std::max(size.height, 0))};
    // Tests the centre the widget would have at its full size: (1604, 16) at scale 1 gives (1754,
    // 266). If that lies on no work area, for instance after a monitor was removed, the top right
    // is used.
    if (on_any_work_area(*monitors, centre_of(*kept, outer))) {
      p.set_position(label, *kept);
      return;
    }
  }
  place_top_right(p, label, expanded_size);
}

}  // namespace quorvel::widget
