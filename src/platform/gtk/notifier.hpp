#pragma once
// Desktop notifications through the freedesktop notification service (libnotify).
#include <optional>
#include <string>
#include <string_view>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/platform.hpp"

namespace quorvel::platform::gtk {

// The body as notification servers that read markup show it unchanged.
std::string escape_markup(std::string_view text);

// The sound hint of a notification: a freedesktop sound-theme name, or silence.
struct SoundHint {
  std::optional<std::string> sound_name;
  bool suppress = false;
  bool operator==(const SoundHint&) const = default;
};
// Maps the toast sound names ("Default", "Reminder", "IM", "Mail", "SMS"); none is silent, and an
// unknown name plays the default sound.
SoundHint sound_hint(const std::optional<std::string>& sound);

class Notifier {
 public:
  // Connects to the notification service under the application's name.
  static Result<void> init(const std::string& app_name);
  // `picture`, when given, is the icon's own picture, for a desktop whose icon theme lacks the
  // application's icon (the program run from its build folder, not installed).
  static Result<void> show(const Notification& notification, GdkPixbuf* picture);
};

}  // namespace quorvel::platform::gtk
