#include "platform/gtk/web_windows.hpp"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <utility>

#include "config/capability.hpp"
#include "platform/gtk/icon_pixbuf.hpp"
#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/owned.hpp"
#include "platform/gtk/page_language.hpp"
#include "platform/gtk/screen.hpp"
#include "platform/gtk/tooltips.hpp"
#include "platform/gtk/script_dialogs.hpp"
#include "platform/gtk/waiting_events.hpp"
#include "platform/gtk/web_rules.hpp"
#include "platform/gtk/window_state.hpp"

namespace quorvel::platform::gtk {

struct WebWindows::Window {
  WebWindows* owner = nullptr;
  WindowPlan spec;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  Press press;
  PageRestarts restarts;
  bool given_up = false;  // its page crashed too often and is not loaded any more
  std::chrono::steady_clock::time_point asked_to_load{};
  bool finished_a_load = false;
  // Whether its page was ever asked to load: one that loads when its window is first shown is not
  // until then.
  bool page_asked_for = false;
  // Its page was loaded for the window's first show, which found the window at its default size: a
  // centred window is centred again at the first size its page asks for, as it would have been had
  // the page asked before the show.
  bool centre_at_first_asked_size = false;
  // The events sent while the view's page is not there yet (not asked for, or its load has not
  // committed a document that could hear them), in the order sent, for that document once it is there.
  std::optional<WaitingEvents> waiting_events = WaitingEvents{};
  // A resizable decorated window's place, size and maximised state, written to its file a moment
  // after they last changed (none for the other windows, or without a data folder).
  std::optional<std::filesystem::path> state_file;
  WindowState state;
  guint state_save = 0;
};

namespace {

std::string owned_text(char* text) {
  const OwnedText held(text);
  return held != nullptr ? held.get() : "";
}

// The JSON text of a script value; undefined becomes null.
std::string to_json(JSCValue* value) {
  if (value == nullptr || jsc_value_is_undefined(value)) return "null";
  char* json = jsc_value_to_json(value, 0);
  if (json == nullptr) return "null";
  return owned_text(json);
}

OwnedObject<JSCValue> property(JSCValue* object, const char* name) {
  if (object == nullptr || !jsc_value_is_object(object)) return nullptr;
  return OwnedObject<JSCValue>(jsc_value_object_get_property(object, name));
}

std::string string_property(JSCValue* object, const char* name) {
  const auto value = property(object, name);
  if (value == nullptr || !jsc_value_is_string(value.get())) return {};
  return owned_text(jsc_value_to_string(value.get()));
}

std::optional<double> number_property(JSCValue* object, const char* name) {
  const auto value = property(object, name);
  if (value == nullptr || !jsc_value_is_number(value.get())) return std::nullopt;
  const double out = jsc_value_to_double(value.get());
  if (!std::isfinite(out)) return std::nullopt;
  return out;
}

// A reply that a command may give later, from any thread: the promise's handle and its script context
// stay alive until the answer is given on the main thread. A call nobody answers is rejected.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

  ~PendingReply() {
    WebKitScriptMessageReply* reply = reply_;
    JSCContext* context = context_;
    bool answered = answered_;
    post_to_main([reply, context, answered] {
      if (!answered) webkit_script_message_reply_return_error_message(reply, "the command gave no reply");
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // Main thread only.
  void answer(const Reply& reply) {
    if (answered_) return;
    answered_ = true;
    if (!reply.ok) {
      webkit_script_message_reply_return_error_message(reply_, reply.body.c_str());
      return;
    }
    const OwnedObject<JSCValue> value(jsc_value_new_from_json(context_, reply.body.c_str()));
    if (value == nullptr || jsc_context_get_exception(context_) != nullptr) {
      jsc_context_clear_exception(context_);
      webkit_script_message_reply_return_error_message(reply_, "the command's reply is not JSON");
      return;
    }
    webkit_script_message_reply_return_value(reply_, value.get());
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  bool answered_ = false;
};

Responder make_responder(WebKitScriptMessageReply* reply, JSCValue* message) {
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  return Responder([pending](Reply answer) {
    post_to_main([pending, answer = std::move(answer)] { pending->answer(answer); });
  });
}

void reply_now(WebKitScriptMessageReply* reply, JSCValue* message, const char* json) {
  const OwnedObject<JSCValue> value(jsc_value_new_from_json(jsc_value_get_context(message), json));
  webkit_script_message_reply_return_value(reply, value.get());
}

CommandArgs read_args(JSCValue* args) {
  CommandArgs out;
  if (args == nullptr || jsc_value_is_undefined(args) || jsc_value_is_null(args)) return out;
  if (jsc_value_is_typed_array(args)) {
    gsize length = 0;
    auto* data = static_cast<const std::uint8_t*>(jsc_value_typed_array_get_data(args, &length));
    out.bytes_payload = true;
    out.json.clear();
    if (data != nullptr) out.bytes.assign(data, data + jsc_value_typed_array_get_size(args));
    return out;
  }
  out.json = to_json(args);
  return out;
}

void start_dragging(WebWindows::Window& w) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w.window));
  if (gdk_window == nullptr || !w.press.valid) return;
  if (w.press.second_of_double) {
    if (w.press.used || !w.spec.resizable) return;
    w.press.used = true;
    if (gtk_window_is_maximized(w.window)) {
      gtk_window_unmaximize(w.window);
    } else {
      gtk_window_maximize(w.window);
    }
    return;
  }
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk_window));
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return;
  GdkModifierType mask{};
  gdk_window_get_device_position(gdk_window, pointer, nullptr, nullptr, &mask);
  // The press may already be over by the time the page asks; a drag then has nothing to follow.
  if ((mask & GDK_BUTTON1_MASK) == 0) return;
  gtk_window_begin_move_drag(w.window, 1, static_cast<gint>(w.press.x), static_cast<gint>(w.press.y),
                             w.press.time);
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto& w = *static_cast<WebWindows::Window*>(data);
  const char* uri = webkit_web_view_get_uri(w.view);
  if (uri == nullptr || !is_own_page(uri)) {
    webkit_script_message_reply_return_error_message(reply, "commands are accepted only from the application's page");
    return TRUE;
  }
  std::string cmd = string_property(message, "cmd");
  if (cmd.empty()) {
    webkit_script_message_reply_return_error_message(reply, "a command needs a name");
    return TRUE;
  }
  WebWindows& owner = *w.owner;
  // A host operation runs only when the capability grants it to this window's page.
  if (!config::required_grant(cmd).empty() && !config::allows(owner.capability(), w.spec.label, uri, cmd)) {
    const std::string refused = cmd + " is not allowed in the window " + w.spec.label;
    webkit_script_message_reply_return_error_message(reply, refused.c_str());
    return TRUE;
  }
  const auto held_args = property(message, "args");
  JSCValue* args = held_args.get();

  if (cmd == config::kEmitOperation) {
    std::string name = string_property(args, "event");
    std::string payload_json = to_json(property(args, "payload").get());
    if (name.empty()) {
      webkit_script_message_reply_return_error_message(reply, "an event needs a name");
    } else {
      owner.emit(name, payload_json);
      reply_now(reply, message, "null");
    }
  } else if (cmd == config::kSetSizeOperation) {
    auto width = number_property(args, "width");
    auto height = number_property(args, "height");
    if (!width || !height || *width < 0 || *height < 0) {
      webkit_script_message_reply_return_error_message(reply, "a size needs a width and a height");
    } else {
      owner.set_size(w.spec.label, *width, *height);
      if (std::exchange(w.centre_at_first_asked_size, false) && gtk_widget_get_visible(GTK_WIDGET(w.window))) {
        centre_in_work_area(w.window, static_cast<gint>(std::lround(*width)), static_cast<gint>(std::lround(*height)));
      }
      reply_now(reply, message, "null");
    }
  } else if (cmd == config::kStartDraggingOperation) {
    start_dragging(w);
    reply_now(reply, message, "null");
  } else if (cmd == config::kNotifyOperation) {
    if (owner.notifications_enabled()) owner.hooks().on_notification(string_property(args, "title"), string_property(args, "body"));
    reply_now(reply, message, "null");
  } else if (cmd == config::kNotificationPermissionOperation) {
    bool granted = w.owner->notifications_enabled();
    reply_now(reply, message, granted ? "\"granted\"" : "\"denied\"");
  } else {
    CommandCall call{w.spec.label, cmd, read_args(args), make_responder(reply, message)};
    if (owner.hooks().on_command) {
      owner.hooks().on_command(std::move(call));
    } else {
      call.responder.reject(unknown_command_text(call.name));
    }
  }
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& w = *static_cast<WebWindows::Window*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses: the default handling
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string uri = target != nullptr ? target : "";
  bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  guint modifiers = webkit_navigation_action_get_modifiers(action);
  bool with_modifier = (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;
  bool primary_click = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                       webkit_navigation_action_get_mouse_button(action) == 1;

  if (primary_click && (new_window || with_modifier) && is_external_link(uri)) {
    webkit_policy_decision_ignore(decision);
    if (w.owner->hooks().open_external) w.owner->hooks().open_external(uri);
    return TRUE;
  }
  if (!new_window && is_own_page(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Every other page, and every new window, stays out of the views.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// A view that has no address at all, not even the one it was asked to load, and is not loading.
bool lacks_its_page(WebKitWebView* view) {
  if (view == nullptr || webkit_web_view_is_loading(view)) return false;
  const char* uri = webkit_web_view_get_uri(view);
  return uri == nullptr || *uri == '\0';
}

// A load asked for only a moment ago may not have begun yet: it is left that long before it counts
// as dropped.
constexpr std::chrono::seconds kLoadGrace{3};

void run_script(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// Until the page's new document is there, events sent to the view wait for it.
void load_page(WebWindows::Window& w) {
  w.asked_to_load = std::chrono::steady_clock::now();
  w.page_asked_for = true;
  if (!w.waiting_events) w.waiting_events.emplace();
  webkit_web_view_load_uri(w.view, config::page_url(w.spec).c_str());
}

// The page's document is there: the events that waited for it go to it in their order (its own
// scripts keep them until it listens, see event_script).
void deliver_waiting_events(WebWindows::Window& w) {
  if (!w.waiting_events) return;
  const std::vector<std::string> waiting = w.waiting_events->take();
  w.waiting_events.reset();
  for (const std::string& script : waiting) run_script(w.view, script);
}

// The page's process ended without being asked to (a crash, or killed from outside): the window would
// stay blank until the next start, so its page is loaded again, in a new process.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& w = *static_cast<WebWindows::Window*>(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || !w.page_asked_for) return;
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "went over its memory limit" : "crashed";
  if (!w.restarts.allow(std::chrono::steady_clock::now())) {
    std::cerr << "the page of the " << w.spec.label << " window " << why << " again; it is not loaded any more"
              << std::endl;
    w.given_up = true;
    w.waiting_events.reset();  // no page is there to hear them any more
    return;
  }
  std::cerr << "the page of the " << w.spec.label << " window " << why << "; loading it again" << std::endl;
  load_page(w);
  w.owner->watch_for_dropped_pages();
}

// Events wait from the start of a load to the document it commits; a load that ends without one
// leaves the document that was there, which then hears them, unless the view has none at all and is
// to be loaded again. Each time a page has loaded (or failed to), the others are checked for a load
// that was dropped.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& w = *static_cast<WebWindows::Window*>(data);
  if (event == WEBKIT_LOAD_STARTED && !w.waiting_events) w.waiting_events.emplace();
  if (event == WEBKIT_LOAD_COMMITTED) deliver_waiting_events(w);
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (!lacks_its_page(w.view)) deliver_waiting_events(w);
  w.finished_a_load = true;
  w.owner->load_dropped_pages();
}

// A window whose page waits for its first show has it loaded now; the events sent to it meanwhile
// reach the page once it listens.
void on_show(GtkWidget*, gpointer data) {
  auto& w = *static_cast<WebWindows::Window*>(data);
  if (w.page_asked_for) return;
  w.centre_at_first_asked_size = w.spec.center;
  load_page(w);
  w.owner->watch_for_dropped_pages();
}

// A page of our own that does not load leaves its window blank: what failed is written down (a load
// that was cancelled, or a link turned away, is no failure).
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  if (error != nullptr && (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                           error->domain == WEBKIT_POLICY_ERROR)) {
    return FALSE;
  }
  const auto& w = *static_cast<WebWindows::Window*>(data);
  std::cerr << "the page of the " << w.spec.label << " window did not load " << (uri != nullptr ? uri : "")
            << ": " << (error != nullptr && error->message != nullptr ? error->message : "unknown error") << std::endl;
  return FALSE;
}

gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  auto& w = *static_cast<WebWindows::Window*>(data);
  if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return FALSE;
  gint double_time = 400;
  gint double_distance = 5;
  g_object_get(gtk_widget_get_settings(widget), "gtk-double-click-time", &double_time, "gtk-double-click-distance",
               &double_distance, nullptr);
  w.press = next_press(w.press, event->time, event->x_root, event->y_root, static_cast<std::uint32_t>(double_time),
                       double_distance);
  return FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto& w = *static_cast<WebWindows::Window*>(data);
  if (w.owner->hooks().on_close_request && w.owner->hooks().on_close_request(w.spec.label)) return TRUE;
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto& w = *static_cast<WebWindows::Window*>(data);
  w.window = nullptr;
  w.view = nullptr;
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& assets = *static_cast<AssetLookup*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::string path = uri != nullptr ? asset_path(uri) : "";
  std::optional<Asset> asset;
  if (!path.empty() && assets) asset = assets(path);
  if (!asset) {
    const OwnedError error(
        g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s is not part of the application", path.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  const OwnedBytes bytes(g_bytes_new(asset->bytes.data(), asset->bytes.size()));
  const OwnedObject<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  const OwnedObject<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(asset->bytes.size())));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), asset->mime.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void save_window_state(WebWindows::Window& w) {
  if (!w.state_file || w.state.width < 1) return;
  auto temporary = *w.state_file;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << window_state_text(w.state);
    if (!out.flush()) return;
  }
  std::error_code ignored;
  std::filesystem::rename(temporary, *w.state_file, ignored);
}

// Written half a second after the last change: a drag or a resize sends many.
void save_window_state_soon(WebWindows::Window& w) {
  if (!w.state_file || w.state_save != 0) return;
  w.state_save = g_timeout_add(
      500,
      [](gpointer data) -> gboolean {
        auto& win = *static_cast<WebWindows::Window*>(data);
        win.state_save = 0;
        save_window_state(win);
        return G_SOURCE_REMOVE;
      },
      &w);
}

gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  auto& w = *static_cast<WebWindows::Window*>(data);
  // The size and place of a maximised window are the screen's; the ones to come back to stay kept.
  if (!gtk_window_is_maximized(w.window) && gtk_widget_get_visible(GTK_WIDGET(w.window))) {
    gtk_window_get_position(w.window, &w.state.x, &w.state.y);
    gtk_window_get_size(w.window, &w.state.width, &w.state.height);
    save_window_state_soon(w);
  }
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto& w = *static_cast<WebWindows::Window*>(data);
  if ((event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) != 0) {
    w.state.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    save_window_state_soon(w);
  }
  return FALSE;
}

// Whether a window at that place and size would show at least a corner of itself on some monitor.
bool on_some_monitor(const WindowState& s) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return false;
  const GdkRectangle wanted{s.x, s.y, s.width, s.height};
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkRectangle area{};
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    GdkRectangle common{};
    if (gdk_rectangle_intersect(&wanted, &area, &common) && common.width >= 64 && common.height >= 64) return true;
  }
  return false;
}

// Opens the window as its file says it was last seen; a missing or unreadable file, or a place off
// every monitor now, leaves the plan's size and centring.
void restore_window_state(WebWindows::Window& w) {
  std::ifstream in(*w.state_file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const auto kept = parse_window_state(text.str());
  if (!kept) return;
  w.state = *kept;
  const bool placed = on_some_monitor(*kept);
  if (placed) {
    gtk_window_set_default_size(w.window, kept->width, kept->height);
    gtk_window_set_position(w.window, GTK_WIN_POS_NONE);
    gtk_window_move(w.window, kept->x, kept->y);
  }
  if (kept->maximized) gtk_window_maximize(w.window);
}

// A window the user cannot resize: its smallest and largest sizes are the same. (GTK's own fixed-size
// windows follow the view's natural size, which would keep them from ever getting smaller.)
void fix_size(GtkWindow* window, gint width, gint height) {
  GdkGeometry geometry{};
  geometry.min_width = geometry.max_width = width;
  geometry.min_height = geometry.max_height = height;
  gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

// The profile's data and cache on disk, or, without a profile folder, kept in memory only.
OwnedObject<WebKitWebsiteDataManager> website_data(const std::optional<std::filesystem::path>& profile_dir) {
  if (!profile_dir) return OwnedObject<WebKitWebsiteDataManager>(webkit_website_data_manager_new_ephemeral());
  std::string data_dir = (*profile_dir / "data").string();
  std::string cache_dir = (*profile_dir / "cache").string();
  return OwnedObject<WebKitWebsiteDataManager>(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
}

// A script of ours that runs in the given frames of every page, before the page's own.
void add_script(WebKitUserContentManager* content, const std::string& source, WebKitUserContentInjectedFrames frames) {
  const Owned<WebKitUserScript, webkit_user_script_unref> script(webkit_user_script_new(
      source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
}

}  // namespace

WebWindows::WebWindows(const AppPlan& app, std::optional<std::filesystem::path> profile_dir, WebHooks hooks)
    : hooks_(std::move(hooks)), assets_(app.assets), capability_(app.capability), profile_dir_(std::move(profile_dir)) {
  context_ = webkit_web_context_new_with_website_data_manager(website_data(profile_dir_).get());
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Date and time fields in the page's language: day, month and year, and its own week.
  const gchar* languages[] = {kPageLanguage, nullptr};
  webkit_web_context_set_preferred_languages(context_, languages);
  webkit_web_context_register_uri_scheme(context_, std::string(kScheme).c_str(), on_scheme_request, &assets_, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context_),
                                                        std::string(kScheme).c_str());

  for (const WindowPlan& spec : app.windows) create_window(spec, app);
  watch_for_dropped_pages();
}

WebWindows::~WebWindows() {
  if (dropped_page_watch_ != 0) g_source_remove(dropped_page_watch_);
  for (auto& w : windows_) {
    if (w->state_save != 0) {
      g_source_remove(w->state_save);
      save_window_state(*w);
    }
    if (w->window != nullptr) {
      g_signal_handlers_disconnect_by_data(w->window, w.get());
      if (w->view != nullptr) g_signal_handlers_disconnect_by_data(w->view, w.get());
      gtk_widget_destroy(GTK_WIDGET(w->window));
    }
  }
  if (context_ != nullptr) g_object_unref(context_);
}

void WebWindows::create_window(const WindowPlan& spec, const AppPlan& app) {
  auto owned = std::make_unique<Window>();
  Window& w = *owned;
  w.owner = this;
  w.spec = spec;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  w.window = GTK_WINDOW(window);
  gtk_window_set_title(w.window, spec.title.c_str());
  gtk_window_set_role(w.window, spec.label.c_str());  // WM_WINDOW_ROLE names the window by its label
  gtk_window_set_decorated(w.window, spec.decorations);
  gtk_window_set_keep_above(w.window, spec.always_on_top);
  gtk_window_set_skip_taskbar_hint(w.window, spec.skip_taskbar);
  gtk_window_set_skip_pager_hint(w.window, spec.skip_taskbar);
  if (spec.center) gtk_window_set_position(w.window, GTK_WIN_POS_CENTER);
  if (spec.transparent) {
    GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window));
    if (visual != nullptr) gtk_widget_set_visual(window, visual);
    gtk_widget_set_app_paintable(window, TRUE);
  }
  if (const auto icon = icon_pixbuf(app.icon)) gtk_window_set_icon(w.window, icon.get());
  if (spec.min_size) {
    GdkGeometry geometry{};
    geometry.min_width = static_cast<gint>(spec.min_size->width);
    geometry.min_height = static_cast<gint>(spec.min_size->height);
    gtk_window_set_geometry_hints(w.window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }

  const OwnedObject<WebKitUserContentManager> content(webkit_user_content_manager_new());
  add_script(content.get(), label_script(spec.label), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
  if (app.built_in_server) {
    add_script(content.get(), built_in_server_script(*app.built_in_server), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
  }
  add_script(content.get(), subframe_script(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
  if (notifications_enabled()) add_script(content.get(), notification_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
  std::string signal = "script-message-with-reply-received::" + std::string(kBridgeHandler);
  g_signal_connect(content.get(), signal.c_str(), G_CALLBACK(on_script_message), &w);
  webkit_user_content_manager_register_script_message_handler_with_reply(content.get(),
                                                                          std::string(kBridgeHandler).c_str(), nullptr);

  // Every view after the first joins the first one's web process.
  GtkWidget* view_widget =
      first_view_ == nullptr
          ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content.get(),
                                    nullptr))
          : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first_view_, "user-content-manager",
                                    content.get(), nullptr));
  w.view = WEBKIT_WEB_VIEW(view_widget);
  if (first_view_ == nullptr) first_view_ = w.view;

  WebKitSettings* settings = webkit_web_view_get_settings(w.view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (std::getenv("QUORVEL_WEB_CONSOLE") != nullptr) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  if (spec.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(w.view, &clear);
  }

  g_signal_connect(view_widget, "decide-policy", G_CALLBACK(on_decide_policy), &w);
  g_signal_connect(view_widget, "create", G_CALLBACK(on_create), &w);
  g_signal_connect(view_widget, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &w);
  g_signal_connect(view_widget, "load-failed", G_CALLBACK(on_load_failed), &w);
  g_signal_connect(view_widget, "load-changed", G_CALLBACK(on_load_changed), &w);
  g_signal_connect(view_widget, "script-dialog", G_CALLBACK(on_script_dialog), window);
  g_signal_connect(view_widget, "button-press-event", G_CALLBACK(on_button_press), &w);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), &w);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), &w);
  g_signal_connect(window, "show", G_CALLBACK(on_show), &w);
  keep_tooltips_to_their_elements(w.view, w.window);

  gtk_container_add(GTK_CONTAINER(window), view_widget);
  gtk_widget_show(view_widget);
  gtk_window_set_default_size(w.window, static_cast<gint>(spec.size.width), static_cast<gint>(spec.size.height));
  if (!spec.resizable) fix_size(w.window, static_cast<gint>(spec.size.width), static_cast<gint>(spec.size.height));
  if (spec.resizable && spec.decorations && profile_dir_) {
    w.state_file = profile_dir_->parent_path() / window_state_file(spec.label);
    restore_window_state(w);
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), &w);
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), &w);
  }
  // Realized at once, so the window exists on the display (unmapped) from start-up on.
  gtk_widget_realize(window);
  const auto& when_shown = app.pages_loaded_when_shown;
  if (std::find(when_shown.begin(), when_shown.end(), spec.label) == when_shown.end()) load_page(w);
  windows_.push_back(std::move(owned));
}

bool WebWindows::load_dropped_pages() {
  bool missing = false;
  for (const auto& w : windows_) {
    if (w->given_up || !w->page_asked_for) continue;
    if (!w->finished_a_load) missing = true;  // its first load may still be dropped
    if (!lacks_its_page(w->view)) continue;
    missing = true;
    const auto now = std::chrono::steady_clock::now();
    if (now - w->asked_to_load < kLoadGrace || !w->restarts.allow(now)) continue;
    std::cerr << "the page of the " << w->spec.label << " window never began to load; loading it again" << std::endl;
    load_page(*w);
  }
  // Looked at again in a second, also when no other page loads meanwhile (and in case this load is
  // dropped too).
  if (missing) watch_for_dropped_pages();
  return missing;
}

void WebWindows::watch_for_dropped_pages() {
  if (dropped_page_watch_ != 0) return;
  dropped_page_watch_ = g_timeout_add_seconds(
      1,
      [](gpointer data) -> gboolean {
        auto& self = *static_cast<WebWindows*>(data);
        if (self.load_dropped_pages()) return G_SOURCE_CONTINUE;
        self.dropped_page_watch_ = 0;
        return G_SOURCE_REMOVE;
      },
      this);
}

void WebWindows::hide(const std::string& label) {
  for (const auto& w : windows_) {
    if (w->spec.label != label || w->window == nullptr) continue;
    GtkWidget* widget = GTK_WIDGET(w->window);
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    // GTK maps a window it shows again at the place it last asked for itself, not where the window
    // was moved to since (a move of a shown window goes straight to the display server): the place
    // it stands at now is given to it once hidden, for the next show.
    std::optional<GdkRectangle> stood;
    if (!w->spec.center && gdk_window != nullptr && gtk_widget_get_visible(widget)) {
      GdkRectangle frame{};
      gdk_window_get_frame_extents(gdk_window, &frame);
      stood = frame;
    }
    gtk_widget_hide(widget);
    if (stood) gtk_window_move(w->window, stood->x, stood->y);
  }
}

GtkWindow* WebWindows::find(const std::string& label) const {
  for (const auto& w : windows_) {
    if (w->spec.label == label) return w->window;
  }
  return nullptr;
}

const WindowPlan* WebWindows::spec(const std::string& label) const {
  for (const auto& w : windows_) {
    if (w->spec.label == label && w->window != nullptr) return &w->spec;
  }
  return nullptr;
}

std::vector<std::string> WebWindows::labels() const {
  std::vector<std::string> out;
  for (const auto& w : windows_) {
    if (w->window != nullptr) out.push_back(w->spec.label);
  }
  return out;
}

void WebWindows::emit(const std::string& event, const std::string& payload_json) {
  const std::string script = event_script(event, payload_json);
  for (const auto& w : windows_) {
    if (w->view == nullptr || w->given_up) continue;
    if (!w->waiting_events) {
      run_script(w->view, script);
      continue;
    }
    w->waiting_events->add(script);
    // A page that waits for its window's first show is loaded once too much waits for it: it takes
    // what waited and listens from then on.
    if (!w->page_asked_for && w->waiting_events->full()) {
      load_page(*w);
      watch_for_dropped_pages();
    }
  }
}

void WebWindows::run_in_pages(const std::string& script) {
  for (const auto& w : windows_) {
    if (w->view != nullptr && w->page_asked_for) run_script(w->view, script);
  }
}

std::optional<std::filesystem::path> WebWindows::local_storage_dir() const {
  // WebKit keeps local storage under the data folder website_data gives it.
  if (!profile_dir_) return std::nullopt;
  return *profile_dir_ / "data" / "localstorage";
}

void WebWindows::set_size(const std::string& label, double width, double height) {
  for (const auto& w : windows_) {
    if (w->spec.label != label || w->window == nullptr) continue;
    gint wi = static_cast<gint>(std::lround(width));
    gint he = static_cast<gint>(std::lround(height));
    if (wi < 1 || he < 1) return;
    if (!w->spec.resizable) fix_size(w->window, wi, he);
    gtk_window_resize(w->window, wi, he);
    return;
  }
}

}  // namespace quorvel::platform::gtk
