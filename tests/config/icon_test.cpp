/*
 * Checks the icon file in the source tree and the window icon the program derives from it. The
 * file's directory is parsed by hand into one entry per image, and each PNG is then both inspected
 * byte by byte and decoded with GDK. The second test decodes the first image the same way and
 * compares its pixels with default_window_icon(), so the order of images in the file matters to
 * both tests. Numbers in the ICO directory are little-endian, those inside the PNG big-endian,
 * hence two readers.
 */
#include "config/window_icon.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace quorvel::config {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes read_icon() {
  std::ifstream in(std::string(QUORVEL_SOURCE_DIR) + "/icons/icon.ico", std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Starts at the highest byte and shifts down to the lowest: bytes 20 00 give 0x0020, which is 32.
// at() throws past the end, so a truncated file fails the test instead of reading foreign memory.
std::uint32_t le(const Bytes& b, std::size_t at, int width) {
  std::uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = v << 8 | b.at(at + i);
  return v;
}

std::uint32_t be32(const Bytes& b, std::size_t at) {
  // Each byte is widened before the shift; as a plain int, a first byte such as 0x89 would be
  // shifted into the sign bit.
  return std::uint32_t{b.at(at)} << 24 | std::uint32_t{b.at(at + 1)} << 16 | std::uint32_t{b.at(at + 2)} << 8 |
         b.at(at + 3);
}

// The side is the one the ICO directory states; the test compares it with the PNG's own.
struct Entry {
  std::uint32_t side;
  Bytes png;
};

std::vector<Entry> entries(const Bytes& ico) {
  std::vector<Entry> out;
  for (std::uint32_t i = 0; i < le(ico, 4, 2); ++i) {
    // A 6-byte header, then 16 bytes per entry: the third entry (i = 2) starts at byte 38.
    const std::size_t e = 6 + i * 16;
    // One byte cannot hold 256, so the format writes that side as 0.
    const std::uint32_t side = ico.at(e) == 0 ? 256 : ico.at(e);
    EXPECT_EQ(ico.at(e + 1), ico.at(e)) << "not square";
    EXPECT_EQ(le(ico, e + 4, 2), 1u) << "planes";
    EXPECT_EQ(le(ico, e + 6, 2), 32u) << "bits per pixel";
    const std::uint32_t size = le(ico, e + 8, 4), offset = le(ico, e + 12, 4);
    EXPECT_LE(std::size_t{offset} + size, ico.size());
    out.push_back({side, Bytes(ico.begin() + offset, ico.begin() + std::min<std::size_t>(offset + size, ico.size()))});
  }
  return out;
}

struct PixbufDeleter {
  void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufDeleter>;

// Decodes a PNG image with GDK's own loader, independent of the build tool's decoder.
Pixbuf decode(const Bytes& png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  // Closing can fail as well, for instance on an incomplete image, so both calls must succeed
  // before the pixbuf is taken.
  const bool ok = gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
                  gdk_pixbuf_loader_close(loader, nullptr);
  Pixbuf out;
  if (ok) {
    GdkPixbuf* p = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns its pixbuf; without a reference of our own it would be gone after the unref
    // below.
    if (p) out.reset(GDK_PIXBUF(g_object_ref(p)));
  }
  g_object_unref(loader);
  return out;
}

// The pixbuf's pixels as tightly packed RGBA rows.
Bytes rgba(const Pixbuf& p) {
  const int w = gdk_pixbuf_get_width(p.get()), h = gdk_pixbuf_get_height(p.get());
  // Rows may be padded, so the next row starts a stride further on, while just w * 4 bytes of each
  // are copied. This needs a pixbuf with an alpha channel.
  const int stride = gdk_pixbuf_get_rowstride(p.get());
  const guint8* pixels = gdk_pixbuf_read_pixels(p.get());
  Bytes out;
  for (int y = 0; y < h; ++y) out.insert(out.end(), pixels + y * stride, pixels + y * stride + w * 4);
  return out;
}

TEST(Icon, SixSquarePngImagesOf32BitsInTheirOrder) {
  const auto ico = read_icon();
  ASSERT_GE(ico.size(), 6u);
  EXPECT_EQ(le(ico, 0, 2), 0u);
  EXPECT_EQ(le(ico, 2, 2), 1u);  // an icon, not a cursor
  const auto images = entries(ico);
  std::vector<std::uint32_t> sides;
  for (const auto& [side, png] : images) {
    sides.push_back(side);
    SCOPED_TRACE(side);
    // The signature takes 8 bytes and the IHDR chunk 25, so the fixed offsets read below all lie
    // within 33.
    ASSERT_GE(png.size(), 33u);
    EXPECT_EQ(be32(png, 0), 0x89504e47u);  // PNG signature
    EXPECT_EQ(be32(png, 16), side);        // IHDR width and height
    EXPECT_EQ(be32(png, 20), side);
    EXPECT_EQ(png.at(24), 8);              // 8 bits per channel,
    EXPECT_EQ(png.at(25), 6);              // RGBA: 32 bits per pixel
    const auto pixbuf = decode(png);
    ASSERT_TRUE(pixbuf);
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf.get()), static_cast<int>(side));
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf.get()), static_cast<int>(side));
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf.get()));
  }
  EXPECT_EQ(sides, (std::vector<std::uint32_t>{32, 16, 24, 48, 64, 256}));
}

TEST(Icon, DefaultWindowIconIsThe32PixelImageAsRgba) {
  const auto icon = default_window_icon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 * 32 pixels of 4 bytes each.
  ASSERT_EQ(icon.rgba.size(), 4096u);

  const auto images = entries(read_icon());
  ASSERT_FALSE(images.empty());
  ASSERT_EQ(images.front().side, 32u);
  const auto pixbuf = decode(images.front().png);
  ASSERT_TRUE(pixbuf);
  EXPECT_EQ(Bytes(icon.rgba.begin(), icon.rgba.end()), rgba(pixbuf));

  // Rows from the top, a drawing inside a transparent margin: clear corners, an opaque middle.
  EXPECT_EQ(icon.rgba[3], 0);
  // Row 16, column 16 is pixel 528; its alpha is at byte 528 * 4 + 3 = 2115.
  EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255);
}

}  // namespace
}  // namespace quorvel::config
