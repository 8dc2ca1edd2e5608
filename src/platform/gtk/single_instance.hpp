#pragma once
// One running copy per desktop session, as GTK applications keep it: the first start owns the
// application's name on the session bus; a later start finds it there, asks it to come forward and
// ends. Without a session bus every start runs on its own.
#include <functional>
#include <memory>
#include <string>

#include "platform/gtk/owned.hpp"

typedef struct _GApplication GApplication;

namespace quorvel::platform::gtk {

class SingleInstance {
 public:
  // Owns the name `identifier` on the session bus, or, when another process owns it, asks that one
  // to activate and answers null. `on_activate` runs on the main context whenever a later start asks.
  static std::unique_ptr<SingleInstance> claim(const std::string& identifier, std::function<void()> on_activate);

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

 private:
  SingleInstance(OwnedObject<GApplication> application, std::function<void()> on_activate);
  static void activated(GApplication* application, void* self);

  OwnedObject<GApplication> application_;
  std::function<void()> on_activate_;
};

}  // namespace quorvel::platform::gtk
