/*
 * Builds a desktop notification from a title, an escaped body, hints and an optional picture, and
 * sends it through libnotify. The connection is process-wide, so init must succeed before show,
 * which otherwise returns an error. Calls to show are serialised by one lock held until the server
 * call returns.
 */
#include "platform/gtk/notifier.hpp"

#include <glib.h>
#include <libnotify/notify.h>

#include <array>
#include <mutex>
#include <utility>

#include "config/app_config.hpp"
#include "platform/gtk/owned.hpp"

namespace quorvel::platform::gtk {

std::string escape_markup(std::string_view text) {
  // The length is passed because a string_view need not end in a null byte.
  const OwnedText escaped(g_markup_escape_text(text.data(), static_cast<gssize>(text.size())));
  return escaped.get();
}

SoundHint sound_hint(const std::optional<std::string>& sound) {
  if (!sound) return SoundHint{std::nullopt, true};
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> names{{
      {"Default", "message-new-instant"},
      {"Reminder", "alarm-clock-elapsed"},
      {"IM", "message-new-instant"},
      {"Mail", "message-new-email"},
      {"SMS", "message"},
  }};
  // "Mail" gives "message-new-email"; the match is exact, so "mail" falls through to the default
  // below.
  for (const auto& [toast, theme] : names) {
    if (*sound == toast) return SoundHint{std::string(theme), false};
  }
  return SoundHint{std::string(names[0].second), false};
}

namespace {

// The picture as the desktop notification protocol's "image-data" hint: width, height, row stride,
// alpha, bits per sample, channels and the pixels.
GVariant* image_data(GdkPixbuf* picture) {
  const gsize size = gdk_pixbuf_get_byte_length(picture);
  // The pixels are not copied: the variant holds its own reference to the picture and drops it
  // when freed, so the data stays valid while the hint exists.
  GVariant* pixels = g_variant_new_from_data(G_VARIANT_TYPE("ay"), gdk_pixbuf_read_pixels(picture), size, TRUE,
                                             g_object_unref, g_object_ref(picture));
  return g_variant_new("(iiibii@ay)", gdk_pixbuf_get_width(picture), gdk_pixbuf_get_height(picture),
                       gdk_pixbuf_get_rowstride(picture), gdk_pixbuf_get_has_alpha(picture),
                       gdk_pixbuf_get_bits_per_sample(picture), gdk_pixbuf_get_n_channels(picture), pixels);
}

}  // namespace

Result<void> Notifier::init(const std::string& app_name) {
  // A repeated call succeeds without connecting again, and the first name stays in use.
  if (notify_is_initted() || notify_init(app_name.c_str())) return {};
  return make_error("the notification service could not be reached");
}

Result<void> Notifier::show(const Notification& notification, GdkPixbuf* picture) {
  // Threads notify at the same time; libnotify keeps one connection to the server for all of them.
  static std::mutex one_at_a_time;
  std::lock_guard lock(one_at_a_time);
  if (!notify_is_initted()) return make_error("notifications are not registered");
  std::string body = escape_markup(notification.body);
  // The application's icon from the icon theme, and its desktop entry, by which servers group and
  // label the notifications.
  const OwnedObject<NotifyNotification> shown(
      notify_notification_new(notification.title.c_str(), body.c_str(), std::string(config::kIdentifier).c_str()));
  notify_notification_set_hint_string(shown.get(), "desktop-entry", std::string(config::kIdentifier).c_str());
  // The new variant is floating and the notification takes it over, so it needs no unref here.
  if (picture != nullptr) notify_notification_set_hint(shown.get(), "image-data", image_data(picture));
  SoundHint hint = sound_hint(notification.sound);
  if (hint.sound_name) notify_notification_set_hint_string(shown.get(), "sound-name", hint.sound_name->c_str());
  if (hint.suppress) notify_notification_set_hint(shown.get(), "suppress-sound", g_variant_new_boolean(TRUE));
  GError* failure = nullptr;
  const bool ok = notify_notification_show(shown.get(), &failure);
  // Takes ownership at once, so the error is freed on both returns; it holds null after a success.
  const OwnedError error(failure);
  if (ok) return {};
  return make_error(error != nullptr ? error->message : "the notification could not be shown");
}

}  // namespace quorvel::platform::gtk
