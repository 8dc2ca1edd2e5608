#pragma once
// The embedded front end, served by path: each file is decompressed when it is asked for.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/embedded.hpp"

namespace quorvel::config {

struct Asset {
  std::vector<std::uint8_t> bytes;
  std::string mime;
};

// The MIME type the host serves a file with, by its extension; "application/octet-stream" for an
// unknown one.
std::string_view mime_type(std::string_view path);

class Assets {
 public:
  explicit Assets(std::span<const EmbeddedFile> files) : files_(files) {}
  static Assets embedded() { return Assets(embedded::front_end_files()); }

  // The file at `path` ("/index.html", "/assets/…"), decompressed, or none when there is no such
  // file or its stored data does not decompress to its recorded size.
  std::optional<Asset> get(std::string_view path) const;
  std::vector<std::string_view> paths() const;
  bool empty() const { return files_.empty(); }

 private:
  std::span<const EmbeddedFile> files_;
};

// The embedded file at `path`, decompressed, with its MIME type.
std::optional<Asset> asset(std::string_view path);

}  // namespace quorvel::config
