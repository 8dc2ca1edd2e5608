#pragma once
// The data the build embeds in the program: the front end's files compressed with Brotli and the
// default window icon's pixels. The build tool `quorvel_embed` writes the definitions.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quorvel::config {

struct EmbeddedFile {
  std::string_view path;                     // "/index.html", "/assets/…"
  std::span<const std::uint8_t> compressed;  // Brotli stream
  std::size_t size = 0;                      // bytes once decompressed
};

namespace embedded {

// Every file of the built front end, ordered by path; empty when the build had no front end.
std::span<const EmbeddedFile> front_end_files();

// The 32-pixel image of the application icon as RGBA, rows from the top.
inline constexpr std::uint32_t kWindowIconSide = 32;
std::span<const std::uint8_t> window_icon_rgba();

}  // namespace embedded
}  // namespace quorvel::config
