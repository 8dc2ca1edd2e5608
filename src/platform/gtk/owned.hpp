#pragma once
// Owning handles for GLib, GObject and WebKit values that a scope holds: the value is given back with
// its own free function, once, when the handle goes, on every way out of the scope. A handle that holds
// null frees nothing.
#include <glib-object.h>

#include <memory>

namespace quorvel::platform::gtk {

template <auto Free>
struct FreeWith {
  template <typename T>
  void operator()(T* value) const {
    Free(value);
  }
};

// A value freed by `Free`, for the types below and for a library's own (webkit_user_script_unref, ...).
template <typename T, auto Free>
using Owned = std::unique_ptr<T, FreeWith<Free>>;

// A reference to a GObject of type T.
template <typename T>
using OwnedObject = Owned<T, g_object_unref>;

using OwnedText = Owned<gchar, g_free>;
using OwnedError = Owned<GError, g_error_free>;
using OwnedBytes = Owned<GBytes, g_bytes_unref>;
using OwnedVariant = Owned<GVariant, g_variant_unref>;

}  // namespace quorvel::platform::gtk
