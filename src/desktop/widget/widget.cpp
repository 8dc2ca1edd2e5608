#include "desktop/widget/widget.hpp"

#include "desktop/app.hpp"
#include "desktop/widget/kept_place.hpp"

namespace quorvel::widget {

void install_widget(desktop::App& app) {
  using desktop::App;
  using desktop::Outcome;
  app.dispatcher.on<desktop::cmd::DragWidgetTab>(
      [](App& a, desktop::cmd::DragWidgetTab) -> Outcome { return desktop::reply::text(edge_name(drag_widget_tab(a.platform))); });
  app.dispatcher.on<desktop::cmd::SnapWidget>(
      [](App& a, desktop::cmd::SnapWidget) -> Outcome { return desktop::reply::text(edge_name(snap_widget(a))); });
  app.threads.widget_watch_loop = [](App& a) { widget_watch_loop(a); };
  app.steps.nearest_edge = [](App& a, const std::string& label) {
    return std::string(edge_name(nearest_edge(a.platform, label)));
  };
  // The window rules ask for this right after sizing the widget to its expanded size; the resize may
  // not have happened yet, so the placement goes by the size asked for.
  app.steps.place_top_right = [](App& a, const std::string& label) { place_expanded(a, label); };
  load_kept_place(app);
}

}  // namespace quorvel::widget
