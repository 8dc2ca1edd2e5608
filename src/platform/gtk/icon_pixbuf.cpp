/*
 * Checks raw RGBA pixels and copies them into a GdkPixbuf, which therefore outlives the icon it
 * came from.
 */
#include "platform/gtk/icon_pixbuf.hpp"

namespace quorvel::platform::gtk {

OwnedObject<GdkPixbuf> icon_pixbuf(const IconImage& icon) {
  // A 16 by 16 icon must hold exactly 1024 bytes; any other length gives null.
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) return nullptr;
  const OwnedBytes bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
  return OwnedObject<GdkPixbuf>(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                          static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                          static_cast<int>(icon.width * 4)));
}

}  // namespace quorvel::platform::gtk
