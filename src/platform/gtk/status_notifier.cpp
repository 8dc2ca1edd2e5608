/*
 * Shows a tray icon by exporting two D-Bus objects on the session bus, one for the icon and one
 * for its menu, and by registering with the desktop's watcher whenever that appears. Calls from
 * the host arrive through static callbacks that carry the StatusNotifier as user data, and end in
 * the icon and menu callbacks of the TraySpec. The menu exists twice, as a D-Bus layout and as a
 * GTK popup; both number entries from 1 and meet in activate_item. An optional timer stands in for
 * a click when no watcher has shown up. The registrations, watches and timer hold a bare pointer
 * to the object, so its destructor ends them.
 */
#include "platform/gtk/status_notifier.hpp"

#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/gtk/owned.hpp"

namespace quorvel::platform::gtk {
namespace {

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

// GDBus checks incoming calls against this description before they reach method_call, so the
// format strings used there rely on the argument types given here. Change a signature in both
// places together. The interface names must equal kItemInterface and kMenuInterface, by which the
// constructor looks them up.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
  </interface>
</node>)xml";

// Every layout reply carries this same number. A menu that changed while shown would need a rising
// revision, since hosts compare it to tell whether their copy is stale.
constexpr int kRevision = 1;

// Entry 0 is the root that holds the menu; entry n is items[n - 1]. The caller must have checked
// the number with valid_entry, as the index is not checked here. The result is a floating
// reference, which the container it is put into takes over.
GVariant* entry_properties(const std::vector<TrayMenuItem>& items, int entry) {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  if (entry == 0) {
    g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
  } else {
    const TrayMenuItem& item = items[static_cast<std::size_t>(entry - 1)];
    g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(item.text.c_str()));
    g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(item.enabled));
    g_variant_builder_add(&props, "{sv}", "visible", g_variant_new_boolean(TRUE));
  }
  return g_variant_builder_end(&props);
}

// The root counts as valid: with three items the valid numbers are 0 to 3.
bool valid_entry(const std::vector<TrayMenuItem>& items, int entry) {
  return entry >= 0 && entry <= static_cast<int>(items.size());
}

// An empty array has no element to take its type from, so the type is spelled out.
GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

void on_method_call(GDBusConnection*, const gchar*, const gchar* object_path, const gchar* interface,
                    const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  // The C strings become std::string copies that live until method_call returns. This matters
  // because the method answers the invocation before it has finished comparing the method name.
  static_cast<StatusNotifier*>(data)->method_call(object_path, interface, method, parameters, invocation);
}

GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar* object_path, const gchar*,
                          const gchar* name, GError**, gpointer data) {
  return static_cast<StatusNotifier*>(data)->get_property(object_path, name);
}

// There is no setter, as every property in the description is read-only.
const GDBusInterfaceVTable kVTable{on_method_call, on_get_property, nullptr, {}};

void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
  static_cast<StatusNotifier*>(data)->watcher_appeared();
}

// Ties one popup item to its entry number. Each is allocated on the heap and freed by its signal
// connection; the owner is only borrowed.
struct MenuActivation {
  StatusNotifier* owner;
  int entry;
};

}  // namespace

// Builds the reply to GetLayout: the revision, then the root with its entries as direct children,
// each with no children of its own. Two items give root 0 holding entries 1 and 2. The children
// are wrapped as variants because the protocol types the child list as "av".
GVariant* dbus_menu_layout(const std::vector<TrayMenuItem>& items, int revision) {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  for (int entry = 1; entry <= static_cast<int>(items.size()); ++entry) {
    GVariant* child = g_variant_new("(i@a{sv}@av)", entry, entry_properties(items, entry),
                                    g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
    g_variant_builder_add(&children, "v", child);
  }
  // Passing the builder for "av" also ends it, so it needs no separate end or clear.
  GVariant* root = g_variant_new("(i@a{sv}av)", 0, entry_properties(items, 0), &children);
  return g_variant_new("(u@(ia{sv}av))", static_cast<guint32>(revision), root);
}

// Unlike valid_entry this leaves out the root, which has no item behind it. With two items, 1 and
// 2 give their ids; 0 and 3 give an empty string.
std::string dbus_menu_item_id(const std::vector<TrayMenuItem>& items, int entry) {
  if (entry < 1 || entry > static_cast<int>(items.size())) return {};
  return items[static_cast<std::size_t>(entry - 1)].id;
}

Result<std::unique_ptr<StatusNotifier>> StatusNotifier::create(TraySpec spec, const IconImage& icon,
                                                               std::optional<std::chrono::milliseconds> click_without_host,
                                                               std::function<bool()> out_of_reach) {
  GError* failure = nullptr;
  GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
  const OwnedError error(failure);
  if (connection == nullptr) {
    return make_error(std::string("the tray icon needs the session bus: ") +
                      (error != nullptr ? error->message : "unknown error"));
  }
  // The new object takes over the reference to the connection and drops it in its destructor, so
  // the early return below must not release it again.
  std::unique_ptr<StatusNotifier> item(new StatusNotifier(std::move(spec), icon, connection));
  // A registration id of 0 means GDBus refused the export. Returning here destroys the half-built
  // item, whose destructor skips ids that are 0.
  if (item->item_registration_ == 0 || item->menu_registration_ == 0) {
    return make_error("the tray icon could not be exported on the session bus");
  }
  if (click_without_host) {
    item->out_of_reach_ = std::move(out_of_reach);
    // A negative wait is raised to 0, because as an unsigned number it would become a very long
    // one.
    const auto ms = static_cast<guint>(std::max<std::int64_t>(0, click_without_host->count()));
    item->host_wait_ = g_timeout_add(
        ms,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<StatusNotifier*>(data);
          // Cleared before anything else runs: the source ends with this callback, and the
          // destructor must not try to remove an id that is already gone.
          self->host_wait_ = 0;
          self->host_wait_over();
          return G_SOURCE_REMOVE;
        },
        item.get());
  }
  return item;
}

// Takes ownership of the connection reference. The objects are exported first, then the name is
// requested and the watcher watched, so that a host which hears of the item finds it already
// there. A failed export is not reported here; create looks at the two registration ids.
StatusNotifier::StatusNotifier(TraySpec spec, const IconImage& icon, GDBusConnection* connection)
    : spec_(std::move(spec)), connection_(connection) {
  // Only a square icon with exactly four bytes per pixel is taken, so 22 by 22 needs 1936 bytes.
  // For another shape argb_ stays empty and the icon is reported as an empty list. The product is
  // computed as size_t to avoid overflow in a narrower type.
  if (icon.width > 0 && icon.width == icon.height && icon.rgba.size() == std::size_t{icon.width} * icon.height * 4) {
    icon_size_ = static_cast<int>(icon.width);
    argb_.reserve(icon.rgba.size());
    for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
      // The protocol wants alpha first, in network byte order, so the bytes are moved one by one
      // and the result does not depend on the machine's byte order. The RGBA bytes 10 20 30 FF
      // become FF 10 20 30.
      argb_.push_back(icon.rgba[i + 3]);
      argb_.push_back(icon.rgba[i]);
      argb_.push_back(icon.rgba[i + 1]);
      argb_.push_back(icon.rgba[i + 2]);
    }
  }

  // Needed only while registering: each registration keeps its own reference to its interface
  // description, so the node may be freed when the constructor ends.
  const Owned<GDBusNodeInfo, g_dbus_node_info_unref> node(g_dbus_node_info_new_for_xml(kIntrospection, nullptr));
  item_registration_ = g_dbus_connection_register_object(connection_, kItemPath,
                                                         g_dbus_node_info_lookup_interface(node.get(), kItemInterface),
                                                         &kVTable, this, nullptr, nullptr);
  menu_registration_ = g_dbus_connection_register_object(connection_, kMenuPath,
                                                         g_dbus_node_info_lookup_interface(node.get(), kMenuInterface),
                                                         &kVTable, this, nullptr, nullptr);

  // The process id keeps the names of different processes apart: process 4242 asks for
  // "org.kde.StatusNotifierItem-4242-1". This same string is later handed to the watcher.
  bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  name_owner_ = g_bus_own_name_on_connection(connection_, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                             nullptr, nullptr, nullptr);
  // The callback runs if the watcher is already present and again each time it gains an owner, so
  // the icon registers anew after the desktop's panel restarts.
  watcher_watch_ = g_bus_watch_name_on_connection(connection_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                  on_watcher_appeared, nullptr, this, nullptr);

  popup_ = gtk_menu_new();
  // A new widget has a floating reference. Sinking it makes the reference this object's own, to be
  // dropped in the destructor.
  g_object_ref_sink(popup_);
  for (std::size_t i = 0; i < spec_.menu.size(); ++i) {
    GtkWidget* entry = gtk_menu_item_new_with_label(spec_.menu[i].text.c_str());
    gtk_widget_set_sensitive(entry, spec_.menu[i].enabled);
    // Adding 1 gives the same numbering as the D-Bus menu, where 0 is the root, so activate_item
    // serves both.
    auto* activation = new MenuActivation{this, static_cast<int>(i + 1)};
    g_signal_connect_data(
        entry, "activate",
        G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
          auto* a = static_cast<MenuActivation*>(data);
          a->owner->activate_item(a->entry);
        }),
        activation, [](gpointer data, GClosure*) { delete static_cast<MenuActivation*>(data); }, GConnectFlags{});
    gtk_menu_shell_append(GTK_MENU_SHELL(popup_), entry);
    gtk_widget_show(entry);
  }
}

// The timer and the watcher watch go first, as their callbacks use this object. The connection is
// released last because unexporting the two objects still needs it. Ids that are 0 were never set
// or have already run out, and are skipped.
StatusNotifier::~StatusNotifier() {
  if (host_wait_ != 0) g_source_remove(host_wait_);
  if (watcher_watch_ != 0) g_bus_unwatch_name(watcher_watch_);
  if (name_owner_ != 0) g_bus_unown_name(name_owner_);
  if (item_registration_ != 0) g_dbus_connection_unregister_object(connection_, item_registration_);
  if (menu_registration_ != 0) g_dbus_connection_unregister_object(connection_, menu_registration_);
  if (popup_ != nullptr) {
    // Destroying the menu breaks its signal connections and frees the activations; the unref then
    // drops the reference sunk in the constructor.
    gtk_widget_destroy(popup_);
    g_object_unref(popup_);
  }
  g_object_unref(connection_);
}

// Blocks until the queued messages have been written to the bus. A failure is ignored.
void StatusNotifier::flush() { g_dbus_connection_flush_sync(connection_, nullptr, nullptr); }

// Runs once, when the wait given to create is over. A watcher seen at some time during the wait
// cancels the substitute click, even if it has gone again since. Without an out_of_reach_ function
// the click is made; with one, only when it answers true.
void StatusNotifier::host_wait_over() {
  if (watcher_seen_) return;
  if (!out_of_reach_ || out_of_reach_()) left_click();
}

void StatusNotifier::left_click() {
  // A host reports a whole click; the press comes before the release.
  if (!spec_.on_icon) return;
  spec_.on_icon(TrayIconEvent{TrayIconEventKind::Click, MouseButton::Left, ButtonState::Down});
  spec_.on_icon(TrayIconEvent{TrayIconEventKind::Click, MouseButton::Left, ButtonState::Up});
}

void StatusNotifier::watcher_appeared() {
  // Set before the call is sent and never cleared here, so it records that a watcher appeared and
  // not that the registration succeeded.
  watcher_seen_ = true;
  // Sent without a callback: the call does not block, and a refusal by the watcher goes unnoticed.
  g_dbus_connection_call(connection_, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         nullptr, nullptr);
}

// The meeting point for clicks from the host's menu and from the GTK popup. The root, a number out
// of range and an item with an empty id all give an empty id and are dropped, which lets
// separators or labels without an id be clicked without effect.
void StatusNotifier::activate_item(int entry) {
  std::string id = dbus_menu_item_id(spec_.menu, entry);
  if (id.empty() || !spec_.on_menu) return;
  spec_.on_menu(id);
}

void StatusNotifier::popup_menu(int x, int y) {
  GdkWindow* root = gdk_get_default_root_window();
  if (root == nullptr || popup_ == nullptr) return;
  // A rectangle of one pixel stands for the point; matching north-west corners put the menu's top
  // left corner on it, and GTK may shift the menu to keep it on the screen.
  GdkRectangle at{x, y, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(popup_), root, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
}

// Serves both exported objects and tells them apart by interface name. Each path must answer the
// invocation exactly once: answering consumes it, and a caller left without an answer would wait
// until its timeout.
void StatusNotifier::method_call(const std::string&, const std::string& interface, const std::string& method,
                                 GVariant* parameters, GDBusMethodInvocation* invocation) {
  auto icon_event = [this](TrayIconEventKind kind, MouseButton button, ButtonState state) {
    if (spec_.on_icon) spec_.on_icon(TrayIconEvent{kind, button, state});
  };
  if (interface == kItemInterface) {
    gint x = 0;
    gint y = 0;
    // Answered before the arguments are read, because Scroll carries an integer and a string while
    // the other three methods carry two integers. Scrolling has no further effect.
    if (method == "Scroll") {
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    g_variant_get(parameters, "(ii)", &x, &y);
    // The answer goes out before the callbacks run, so the host does not wait while the
    // application handles the click or opens a menu.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (method == "Activate") {
      // The click is reported even when the menu opens as well; the menu follows the two click
      // events.
      left_click();
      if (spec_.menu_on_left_click) popup_menu(x, y);
    } else if (method == "SecondaryActivate") {
      icon_event(TrayIconEventKind::Click, MouseButton::Middle, ButtonState::Down);
      icon_event(TrayIconEventKind::Click, MouseButton::Middle, ButtonState::Up);
    } else if (method == "ContextMenu") {
      // The application hears of the right click first and then the menu opens, whether or not it
      // has an icon callback.
      icon_event(TrayIconEventKind::Click, MouseButton::Right, ButtonState::Down);
      icon_event(TrayIconEventKind::Click, MouseButton::Right, ButtonState::Up);
      popup_menu(x, y);
    }
    return;
  }

  if (method == "GetLayout") {
    gint parent = 0;
    // Only the parent is read. The depth and the list of property names are passed over, so the
    // reply carries all properties of an entry.
    g_variant_get(parameters, "(ii^a&s)", &parent, nullptr, nullptr);
    if (parent != 0) {
      if (!valid_entry(spec_.menu, parent)) {
        g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error", "no such menu entry");
        return;
      }
      // The menu has one level, so an entry other than the root is answered as a leaf with an
      // empty child list.
      GVariant* leaf = g_variant_new("(i@a{sv}@av)", parent, entry_properties(spec_.menu, parent),
                                     g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@(ia{sv}av))", kRevision, leaf));
      return;
    }
    g_dbus_method_invocation_return_value(invocation, dbus_menu_layout(spec_.menu, kRevision));
  } else if (method == "GetGroupProperties") {
    GVariantIter* asked = nullptr;
    g_variant_get(parameters, "(ai^a&s)", &asked, nullptr);
    const Owned<GVariantIter, g_variant_iter_free> ids(asked);
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    gint entry = 0;
    while (g_variant_iter_next(ids.get(), "i", &entry)) {
      // Unknown numbers are left out without an error: with two items, asking for 1 and 99 returns
      // the properties of 1 alone.
      if (valid_entry(spec_.menu, entry)) g_variant_builder_add(&out, "(i@a{sv})", entry, entry_properties(spec_.menu, entry));
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
  } else if (method == "GetProperty") {
    gint entry = 0;
    const gchar* name = nullptr;
    g_variant_get(parameters, "(i&s)", &entry, &name);
    OwnedVariant value;
    if (valid_entry(spec_.menu, entry)) {
      // The dictionary comes back floating; sinking it gives props a real reference to release.
      // The looked-up value holds its own reference and outlives the dictionary.
      const OwnedVariant props(g_variant_ref_sink(entry_properties(spec_.menu, entry)));
      value.reset(g_variant_lookup_value(props.get(), name, nullptr));
    }
    // An unknown entry and an unknown property name both end here with the same error.
    if (value == nullptr) {
      g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error", "no such property");
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value.get()));
  } else if (method == "Event") {
    gint entry = 0;
    const gchar* event = nullptr;
    g_variant_get(parameters, "(i&svu)", &entry, &event, nullptr, nullptr);
    // The event name points into the parameters, which belong to the invocation. It is copied
    // because the answer below gives the invocation away.
    std::string kind = event != nullptr ? event : "";
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // Other kinds, such as hovering or opening, are acknowledged and have no effect.
    if (kind == "clicked") activate_item(entry);
  } else if (method == "EventGroup") {
    GVariantIter* given = nullptr;
    g_variant_get(parameters, "(a(isvu))", &given);
    const Owned<GVariantIter, g_variant_iter_free> events(given);
    // Clicks are gathered first and carried out after the answer, so that the reply with its
    // errors is not held up by the application. With two items, clicks on 1 and 9 answer the error
    // list [9] and then activate entry 1.
    std::vector<int> clicked;
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gint entry = 0;
    const gchar* event = nullptr;
    GVariant* data = nullptr;
    guint32 time = 0;
    while (g_variant_iter_next(events.get(), "(i&svu)", &entry, &event, &data, &time)) {
      // Each step of the iterator hands out a new reference to the event's data; it is not used,
      // but has to be released on every round.
      const OwnedVariant held(data);
      if (!valid_entry(spec_.menu, entry)) g_variant_builder_add(&errors, "i", entry);
      else if (std::string(event) == "clicked") clicked.push_back(entry);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
    for (int e : clicked) activate_item(e);
  } else if (method == "AboutToShow") {
    // Entries are never rebuilt on opening, so the host is told that the layout it has needs no
    // update.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (method == "AboutToShowGroup") {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                  g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", "unknown method");
  }
}

// The path decides first, since both objects have a property called Status: the menu answers
// "normal" and the icon "Active". Values are returned floating for GDBus to take over, and null
// means the name is not known.
GVariant* StatusNotifier::get_property(const std::string& object_path, const std::string& name) {
  if (object_path == kMenuPath) {
    if (name == "Version") return g_variant_new_uint32(3);
    if (name == "TextDirection") return g_variant_new_string("ltr");
    if (name == "Status") return g_variant_new_string("normal");
    if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
    return nullptr;
  }
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string("quorvel");
  if (name == "Title") return g_variant_new_string("");
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" || name == "AttentionMovieName") {
    return g_variant_new_string("");
  }
  if (name == "IconPixmap") {
    if (argb_.empty()) return empty_pixmaps();
    // The bytes are copied into the variant, so the reply does not depend on argb_ afterwards. The
    // size is given twice because only square icons are accepted; the list then holds this single
    // picture.
    GVariant* pixels = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb_.data(), argb_.size(), 1);
    GVariant* one = g_variant_new("(ii@ay)", icon_size_, icon_size_, pixels);
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &one, 1);
  }
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return empty_pixmaps();
  if (name == "ToolTip") return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), "", "");
  // False tells the host that the icon does more than open a menu, so a left click should come in
  // as Activate.
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (name == "Menu") return g_variant_new_object_path(kMenuPath);
  return nullptr;
}

}  // namespace quorvel::platform::gtk
