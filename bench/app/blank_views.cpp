// The peer of the app bench: what WebKitGTK itself costs for the app's shape of windows, drawn the
// way the app draws them. Once the loop runs, a name taken on the session bus where the app exports
// its tray item, then six hidden GTK windows, each with a web view on an empty page, every view after
// the first in the first one's web process (as the app makes them). No page of ours, no back end.
//   app_bench_blank_views
#include <gtk/gtk.h>
#include <stdlib.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/gtk/web_rules.hpp"

namespace {

void make_views() {
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  WebKitWebView* first = nullptr;
  for (int i = 0; i < 6; ++i) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* view = first == nullptr
                          ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr))
                          : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first, nullptr));
    if (first == nullptr) first = WEBKIT_WEB_VIEW(view);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show(view);
    gtk_widget_realize(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "about:blank");
  }
}

}  // namespace

int main() {
  gdk_set_allowed_backends("x11");
  if (!quorvel::platform::gtk::has_render_node("/dev/dri")) ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  g_idle_add_once(
      [](gpointer) {
        const std::string name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
        // As the tray item takes its name: on a connection made there and then.
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (bus != nullptr)
          g_bus_own_name_on_connection(bus, name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr, nullptr);
        make_views();
      },
      nullptr);
  gtk_main();
  return 0;
}
