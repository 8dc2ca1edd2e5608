#include "platform/gtk/single_instance.hpp"

#include <gio/gio.h>

#include <iostream>

namespace quorvel::platform::gtk {

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::string& identifier, std::function<void()> on_activate) {
  GApplication* application = g_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  GError* error = nullptr;
  if (!g_application_register(application, nullptr, &error)) {
    // The name could not be asked for: this start runs on its own, as without a session bus.
    std::cerr << "the running copy could not be looked for on the session bus: " << error->message << std::endl;
    g_error_free(error);
    return std::unique_ptr<SingleInstance>(new SingleInstance(application, std::move(on_activate)));
  }
  if (!g_application_get_is_remote(application)) {
    return std::unique_ptr<SingleInstance>(new SingleInstance(application, std::move(on_activate)));
  }
  g_application_activate(application);
  // The activation is only queued on the connection: it must leave before the process ends.
  if (GDBusConnection* bus = g_application_get_dbus_connection(application)) {
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }
  g_object_unref(application);
  return nullptr;
}

SingleInstance::SingleInstance(GApplication* application, std::function<void()> on_activate)
    : application_(application), on_activate_(std::move(on_activate)) {
  g_signal_connect(application_, "activate", G_CALLBACK(&SingleInstance::activated), this);
}

SingleInstance::~SingleInstance() {
  g_signal_handlers_disconnect_by_data(application_, this);
  g_object_unref(application_);
}

void SingleInstance::activated(GApplication*, void* self) {
  auto* instance = static_cast<SingleInstance*>(self);
  if (instance->on_activate_) instance->on_activate_();
}

}  // namespace quorvel::platform::gtk
