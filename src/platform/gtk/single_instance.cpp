#include "platform/gtk/single_instance.hpp"

#include <gio/gio.h>

#include <iostream>

#include "platform/gtk/owned.hpp"

namespace quorvel::platform::gtk {

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::string& identifier, std::function<void()> on_activate) {
  OwnedObject<GApplication> application(g_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  GError* error = nullptr;
  if (!g_application_register(application.get(), nullptr, &error)) {
    // The name could not be asked for: this start runs on its own, as without a session bus.
    const OwnedError failure(error);
    std::cerr << "the running copy could not be looked for on the session bus: " << failure->message << std::endl;
    return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(application), std::move(on_activate)));
  }
  if (!g_application_get_is_remote(application.get())) {
    return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(application), std::move(on_activate)));
  }
  g_application_activate(application.get());
  // The activation is only queued on the connection: it must leave before the process ends.
  if (GDBusConnection* bus = g_application_get_dbus_connection(application.get())) {
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }
  return nullptr;
}

SingleInstance::SingleInstance(OwnedObject<GApplication> application, std::function<void()> on_activate)
    : application_(std::move(application)), on_activate_(std::move(on_activate)) {
  g_signal_connect(application_.get(), "activate", G_CALLBACK(&SingleInstance::activated), this);
}

SingleInstance::~SingleInstance() { g_signal_handlers_disconnect_by_data(application_.get(), this); }

void SingleInstance::activated(GApplication*, void* self) {
  auto* instance = static_cast<SingleInstance*>(self);
  if (instance->on_activate_) instance->on_activate_();
}

}  // namespace quorvel::platform::gtk
