// The desktop services on a real session bus: the tray item as hosts and watchers see it, the
// notifications as a notification server receives them, and the Secret Service credential store.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gtk/icon_pixbuf.hpp"
#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/notifier.hpp"
#include "platform/gtk/secret_store.hpp"
#include "platform/gtk/status_notifier.hpp"

namespace quorvel::platform::gtk {
namespace {

// Runs the main loop until `done` holds or 60 s have passed.
bool run_until(const std::function<bool()>& done) {
  // The deadline uses the steady clock, so a change of the system's time neither shortens nor
  // stretches the wait.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // FALSE keeps the iteration from blocking. With nothing to dispatch it returns at once, so
    // `done` and the deadline are still looked at about every 2 ms. A blocking iteration could
    // sleep past both.
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

GDBusConnection* session() {
  // One connection for the whole process, opened at the first call and kept. It is null when there
  // is no session bus, which SetUpTestSuite checks before a test uses it.
  static GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  return bus;
}

// A connection of its own to the session bus, as another program on the desktop has.
GDBusConnection* peer_connection() {
  // g_bus_get_sync would hand back the connection the process already shares, so this one is
  // opened by address. The message bus flag makes it introduce itself to the bus and get a unique
  // name; without it, it could not own names there. The result is null on failure.
  return g_dbus_connection_new_for_address_sync(
      g_getenv("DBUS_SESSION_BUS_ADDRESS"),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

// Calls a method of our own tray item over the bus, as a tray host does; the reply as text.
std::string call_item(const std::string& name, const char* path, const char* interface, const char* method,
                      GVariant* args) {
  // The item lives in this same process, so the call is asynchronous: a blocking one would stop
  // this thread's main loop, and with it whatever the item answers from there.
  std::string out;
  bool done = false;
  // Carries pointers to the two locals into the callback, which has no captures because GIO takes
  // a plain function pointer.
  struct Result {
    std::string* out;
    bool* done;
  } result{&out, &done};
  g_dbus_connection_call(
      session(), name.c_str(), path, interface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* r = static_cast<Result*>(data);
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
        if (reply != nullptr) {
          gchar* text = g_variant_print(reply, FALSE);
          *r->out = text;
          g_free(text);
          g_variant_unref(reply);
        } else {
          *r->out = std::string("error: ") + error->message;
          g_error_free(error);
        }
        *r->done = true;
      },
      &result);
  // The call gives up after 5 s and then reports an error through the same callback, well before
  // the 60 s of run_until. So the callback has run, and the pointers to the locals are done with,
  // before this function returns.
  run_until([&] { return done; });
  return out;
}

class DesktopServices : public ::testing::Test {
 protected:
  // Runs once for the suite. The choice of backend has to come before gtk_init_check, which opens
  // the display.
  static void SetUpTestSuite() {
    gdk_set_allowed_backends("x11");
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs an X display";
    adopt_main_thread();
    ASSERT_NE(session(), nullptr) << "needs a session bus";
  }
};

TEST_F(DesktopServices, TrayClicksAndMenuItemsReachTheirHandlers) {
  std::vector<std::string> seen;
  TraySpec spec;
  // The wire knows entries by their place in this list, counted from 1: "show" is 1, "widget" 2
  // and "quit" 3. The ids in the calls below depend on this order.
  spec.menu = {{"show", "Mostrar", true}, {"widget", "Mostrar widget", true}, {"quit", "Salir", true}};
  // The handlers write to `seen` through a reference and move into the item with the spec. `seen`
  // is declared before the item, so it is destroyed after it.
  spec.on_menu = [&](const std::string& id) { seen.push_back("menu " + id); };
  spec.on_icon = [&](const TrayIconEvent& e) {
    seen.push_back("icon " + std::to_string(static_cast<int>(e.button)) + (e.state == ButtonState::Up ? " up" : " down"));
  };
  // Four RGBA pixels: red, green, blue, and one whose four bytes all differ, so that any mix-up of
  // channels shows in the pixmap read below.
  IconImage icon{2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 1, 2, 3, 4}};
  auto item = StatusNotifier::create(std::move(spec), icon);
  ASSERT_TRUE(item.ok()) << item.error();
  const std::string name = (*item)->bus_name();
  EXPECT_EQ(name, "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1");

  // One Activate stands for a whole click: it adds both "icon 0 down" and "icon 0 up" to `seen`.
  EXPECT_EQ(call_item(name, kItemPath, "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 5, 5)), "()");
  // The arguments are the entry's id, the kind of event, its data and a timestamp. Id 3 is "quit".
  EXPECT_EQ(call_item(name, kMenuPath, "com.canonical.dbusmenu", "Event",
                      g_variant_new("(isvu)", 3, "clicked", g_variant_new_int32(0), 0u)),
            "()");
  // Hovering is no click, and an entry that does not exist is nobody's.
  call_item(name, kMenuPath, "com.canonical.dbusmenu", "Event", g_variant_new("(isvu)", 1, "hovered", g_variant_new_int32(0), 0u));
  // Id 9 is past the three entries. The replies to these two calls are left unchecked; what counts
  // is that `seen` gains nothing from them.
  call_item(name, kMenuPath, "com.canonical.dbusmenu", "Event", g_variant_new("(isvu)", 9, "clicked", g_variant_new_int32(0), 0u));
  // A group reports the ids it did not find and still delivers the others: 7 comes back in the
  // reply, while 2 reaches the menu handler as "widget".
  EXPECT_EQ(call_item(name, kMenuPath, "com.canonical.dbusmenu", "EventGroup",
                      g_variant_new_parsed("([(2, 'clicked', <0>, uint32 0), (7, 'clicked', <0>, uint32 0)],)")),
            "([7],)");
  EXPECT_EQ(seen, (std::vector<std::string>{"icon 0 down", "icon 0 up", "menu quit", "menu widget"}));

  // What a tray host reads: the icon as ARGB in network order, and the menu's path.
  std::string pixmap = call_item(name, kItemPath, "org.freedesktop.DBus.Properties", "Get",
                                 g_variant_new("(ss)", "org.kde.StatusNotifierItem", "IconPixmap"));
  // Alpha moves to the front of each pixel: red 255, 0, 0, 255 reads ff ff 00 00, and the last
  // pixel 1, 2, 3, 4 reads 04 01 02 03.
  EXPECT_EQ(pixmap, "(<[(2, 2, [byte 0xff, 0xff, 0x00, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0x00, 0xff, 0x04, 0x01, 0x02, 0x03])]>,)");
  EXPECT_EQ(call_item(name, kItemPath, "org.freedesktop.DBus.Properties", "Get",
                      g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu")),
            "(<objectpath '/MenuBar'>,)");
  EXPECT_EQ(call_item(name, kMenuPath, "com.canonical.dbusmenu", "GetProperty", g_variant_new("(is)", 2, "label")),
            "(<'Mostrar widget'>,)");
}

// Runs the main loop until a timeout of `after` from now has fired: every earlier timeout of the
// main context has fired by then.
void run_past(std::chrono::milliseconds after) {
  // `after` has to stay well below the 60 s of run_until; otherwise the timeout would still hold a
  // pointer to this local after the return.
  bool passed = false;
  g_timeout_add(static_cast<guint>(after.count()), [](gpointer data) -> gboolean {
    *static_cast<bool*>(data) = true;
    // Fires once only: a repeated timeout would write to `passed` after the function has ended.
    return G_SOURCE_REMOVE;
  }, &passed);
  run_until([&] { return passed; });
}

// Without a watcher on the bus for the whole wait, the icon gets one left click, press then release.
TEST_F(DesktopServices, WithoutATrayHostTheIconIsClickedOnce) {
  std::vector<std::string> seen;
  TraySpec spec;
  spec.menu = {{"quit", "Salir", true}};
  spec.on_icon = [&](const TrayIconEvent& e) {
    seen.push_back("icon " + std::to_string(static_cast<int>(e.button)) + (e.state == ButtonState::Up ? " up" : " down"));
  };
  // Nothing of the application's is on the screen.
  auto item = StatusNotifier::create(std::move(spec), IconImage{}, std::chrono::milliseconds(100), [] { return true; });
  ASSERT_TRUE(item.ok()) << item.error();
  // Returns as soon as press and release are in. The further 300 ms, three times the item's wait,
  // leave room for a second click, which would make the list longer than two.
  EXPECT_TRUE(run_until([&] { return seen.size() >= 2; }));
  run_past(std::chrono::milliseconds(300));
  EXPECT_EQ(seen, (std::vector<std::string>{"icon 0 down", "icon 0 up"}));
}

// Without a watcher, but with a window of the application on the screen when the wait is over:
// the user reaches it through that window, and a click (which would bring the sign-in window up
// afresh, over what they were typing) does not come.
TEST_F(DesktopServices, WithoutATrayHostAWindowOnTheScreenKeepsTheIconUnclicked) {
  int clicks = 0;
  int asked = 0;
  TraySpec spec;
  spec.menu = {{"quit", "Salir", true}};
  spec.on_icon = [&](const TrayIconEvent&) { ++clicks; };
  auto item = StatusNotifier::create(std::move(spec), IconImage{}, std::chrono::milliseconds(100), [&] {
    ++asked;
    return false;
  });
  ASSERT_TRUE(item.ok()) << item.error();
  // Waiting for the question first proves that the item's wait has ended. Checking `clicks` alone
  // could pass simply because nothing had happened yet.
  EXPECT_TRUE(run_until([&] { return asked == 1; }));
  run_past(std::chrono::milliseconds(300));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(clicks, 0);
}

// A StatusNotifierWatcher that starts after the item, within the wait: the item registers with it
// then, and the icon is not clicked.
TEST_F(DesktopServices, TheItemRegistersWhenAWatcherAppears) {
  int clicks = 0;
  TraySpec spec;
  spec.menu = {{"quit", "Salir", true}};
  spec.on_icon = [&](const TrayIconEvent&) { ++clicks; };
  // Long enough for the watcher below to come up within it. The same value goes to run_past at the
  // end, which starts counting later than the item did, so the item's own wait is over by then.
  constexpr std::chrono::milliseconds wait{2000};
  auto item = StatusNotifier::create(std::move(spec), IconImage{}, wait);
  ASSERT_TRUE(item.ok()) << item.error();

  // With a single method declared, the handler need not look at the method's name: GDBus itself
  // turns down calls to methods the interface does not list.
  static const char* kWatcherXml =
      "<node><interface name='org.kde.StatusNotifierWatcher'>"
      "<method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>"
      "</interface></node>";
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
  GDBusConnection* watcher_bus = peer_connection();
  ASSERT_NE(watcher_bus, nullptr);
  std::vector<std::string> registered;
  static const GDBusInterfaceVTable vtable{
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
         GDBusMethodInvocation* invocation, gpointer data) {
        // "&s" borrows the text from `params`, which lasts only for this call; the vector keeps a
        // copy of its own.
        const gchar* service = nullptr;
        g_variant_get(params, "(&s)", &service);
        static_cast<std::vector<std::string>*>(data)->push_back(service);
        // A null value sends an empty reply. The caller would otherwise wait until its call times
        // out.
        g_dbus_method_invocation_return_value(invocation, nullptr);
      },
      nullptr, nullptr, {}};
  // The object is exported before the name is claimed, because the item may call as soon as it
  // sees the name. `registered` is handed over as a bare pointer and must last until the object is
  // unregistered.
  guint object = g_dbus_connection_register_object(watcher_bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable,
                                                   &registered, nullptr, nullptr);
  guint owner = g_bus_own_name_on_connection(watcher_bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                                             nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(run_until([&] { return !registered.empty(); }));
  // Exactly one registration, carrying the item's own bus name.
  EXPECT_EQ(registered, std::vector<std::string>{(*item)->bus_name()});
  run_past(wait);
  EXPECT_EQ(clicks, 0);

  // Undone in reverse order: first the name, then the object behind it, and last the connection
  // that both rely on.
  g_bus_unown_name(owner);
  g_dbus_connection_unregister_object(watcher_bus, object);
  g_object_unref(watcher_bus);
  g_dbus_node_info_unref(node);
}

// A notification server on the bus, on a thread of its own (showing a notification waits for it).
class NotificationServer {
 public:
  NotificationServer() {
    // Started in the body, not in the initialiser list: `thread_` is the first member, and serve()
    // uses the ones declared after it.
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    // Returns only once the name is owned, so that the first notification finds the server. The
    // flag is checked under the lock, so a signal sent before this wait begins is not lost.
    changed_.wait(lock, [this] { return ready_; });
  }
  ~NotificationServer() {
    // The loop is sure to be running here: `ready_`, which the constructor waited for, is set by a
    // callback the loop itself dispatches. The join comes before the members that the thread uses
    // are destroyed.
    g_main_loop_quit(loop_);
    thread_.join();
  }
  std::vector<std::string> received() {
    // The server's thread appends to the list, so callers get a copy made under the lock.
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  void serve() {
    GMainContext* context = g_main_context_new();
    // GDBus delivers calls and name changes to the context that is the thread's default when they
    // are registered. Without this they would go to the main thread's context, while that thread
    // is blocked in the constructor.
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    static const char* kXml =
        "<node><interface name='org.freedesktop.Notifications'>"
        "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>"
        "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' direction='out'/></method>"
        "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
        "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
        "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
        "</interface></node>";
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    GDBusConnection* bus = peer_connection();
    static const GDBusInterfaceVTable vtable{
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
           GDBusMethodInvocation* invocation, gpointer data) {
          auto* self = static_cast<NotificationServer*>(data);
          std::string m = method;
          if (m == "GetCapabilities") {
            const gchar* caps[] = {"body", "body-markup", "sound", nullptr};
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
          } else if (m == "GetServerInformation") {
            // Name, vendor, version and the version of the notification protocol. In 1.2 the
            // picture's hint is spelled "image-data", as the test expects it.
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "test", "quorvel", "1", "1.2"));
          } else {
            const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
            GVariant* hints = nullptr;
            // Strings with "&" are borrowed from `params`, while "@a{sv}" gives a reference of its
            // own, released below. The null places skip the id to replace, the actions and the
            // timeout.
            g_variant_get(params, "(&su&s&s&s^a&s@a{sv}i)", &app, nullptr, &icon, &summary, &body, nullptr, &hints, nullptr);
            gchar* hint_text = g_variant_print(hints, FALSE);
            {
              std::lock_guard lock(self->mutex_);
              self->received_.push_back(std::string(app) + "|" + icon + "|" + summary + "|" + body + "|" + hint_text);
            }
            g_free(hint_text);
            g_variant_unref(hints);
            // The reply goes out after the entry is stored, so a client that has waited for it
            // finds its notification in received().
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
          }
        },
        nullptr, nullptr, {}};
    // As with the watcher, the object comes before the name, so nobody finds the name with nothing
    // behind it.
    g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    g_bus_own_name_on_connection(
        bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer data) {
          auto* self = static_cast<NotificationServer*>(data);
          std::lock_guard lock(self->mutex_);
          self->ready_ = true;
          self->changed_.notify_all();
        },
        nullptr, this, nullptr);
    g_main_loop_run(loop_);
    g_object_unref(bus);
    g_dbus_node_info_unref(node);
    g_main_loop_unref(loop_);
    // A context has to be popped by the thread that pushed it, so this is done here and not in the
    // destructor.
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  std::vector<std::string> received_;
};

TEST_F(DesktopServices, NotificationsCarryTheAppsIconEscapedBodiesAndTheirSound) {
  // The server must be up before the first notification and outlive the last; its constructor and
  // destructor see to both.
  NotificationServer server;
  ASSERT_TRUE(Notifier::init("Quorvel").ok());
  ASSERT_TRUE(Notifier::show(Notification{"Tarea vencida", "Pagar <b>luz</b> & agua", std::string("Reminder")}, nullptr).ok());
  ASSERT_TRUE(Notifier::show(Notification{"Nueva reunión por correo", "Comité 10:00", std::nullopt}, nullptr).ok());
  // Where the icon theme lacks the icon, its picture goes along: 2 × 1 pixels, red and half-clear blue.
  const IconImage icon{2, 1, {255, 0, 0, 255, 0, 0, 255, 128}};
  const auto picture = icon_pixbuf(icon);
  ASSERT_NE(picture, nullptr);
  ASSERT_TRUE(Notifier::show(Notification{"Avance", "Informe", std::nullopt}, picture.get()).ok());
  // No waiting is needed here: each show() returned after the server had answered.
  auto received = server.received();
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].find("image-data"), std::string::npos) << received[0];
  // The hints are printed as a dictionary that opens with "{", so cutting at "|{" leaves
  // application, icon, summary and body.
  EXPECT_EQ(received[2].substr(0, received[2].find("|{")), "Quorvel|com.halvik.quorvel|Avance|Informe");
  // Width 2, height 1, 8 bytes a row (2 pixels of 4), with alpha, 8 bits a sample, 4 channels. The
  // bytes stay in RGBA order, unlike the tray's pixmap.
  EXPECT_NE(received[2].find("'image-data': <(2, 1, 8, true, 8, 4, [byte 0xff, 0x00, 0x00, 0xff, 0x00, 0x00, 0xff, 0x80])>"),
            std::string::npos)
      << received[2];
  // The application's icon by its theme name, and its desktop entry, on each.
  EXPECT_EQ(received[0].substr(0, received[0].find("|{")),
            "Quorvel|com.halvik.quorvel|Tarea vencida|Pagar &lt;b&gt;luz&lt;/b&gt; &amp; agua");
  for (const auto& r : received) EXPECT_NE(r.find("'desktop-entry': <'com.halvik.quorvel'>"), std::string::npos) << r;
  EXPECT_NE(received[0].find("'sound-name': <'alarm-clock-elapsed'>"), std::string::npos) << received[0];
  EXPECT_EQ(received[0].find("suppress-sound"), std::string::npos) << received[0];
  EXPECT_NE(received[1].find("'suppress-sound': <true>"), std::string::npos) << received[1];
  EXPECT_EQ(received[1].find("sound-name"), std::string::npos) << received[1];
}

TEST_F(DesktopServices, CredentialsAreKeptByServiceAndUser) {
  // The process id keeps this run's entries apart from those of others, as the first lookup must
  // find nothing.
  const std::string service = "Quorvel.Test." + std::to_string(getpid());
  auto none = secret_get(service, "ana");
  ASSERT_TRUE(none.ok()) << none.error();
  // A missing entry is a success without a value, not an error; the error is kept for a store that
  // could not be asked.
  EXPECT_FALSE(none->has_value());

  ASSERT_TRUE(secret_set(service, "ana", "clave uno").ok());
  ASSERT_TRUE(secret_set(service, "luis", "clave dos").ok());
  ASSERT_TRUE(secret_set(service, "ana", "clave nueva").ok());  // replaces, never adds a second entry
  EXPECT_EQ(secret_get(service, "ana")->value_or(""), "clave nueva");
  EXPECT_EQ(secret_get(service, "luis")->value_or(""), "clave dos");
  // The same user under another service finds nothing: both parts make up the key.
  EXPECT_FALSE(secret_get("Quorvel.Other", "ana")->has_value());

  EXPECT_TRUE(*secret_delete(service, "ana"));
  // Deleting what is no longer there succeeds as a call and answers false; true means that an
  // entry was removed.
  EXPECT_FALSE(*secret_delete(service, "ana"));
  EXPECT_FALSE(secret_get(service, "ana")->has_value());
  EXPECT_EQ(secret_get(service, "luis")->value_or(""), "clave dos");
}

}  // namespace
}  // namespace quorvel::platform::gtk
