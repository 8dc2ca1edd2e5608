/*
 * Checks the embedded front end against ui/dist on disk, and the lookup and MIME rules that serve
 * it. The first test walks the folder, turns each file into the path it is served under, and
 * demands the same paths, bytes and types from the embedded table. The last test builds its own
 * small table from data compressed on the spot, so it needs no built front end. Since the disk is
 * read when the test runs, ui/dist has to be unchanged since it was embedded.
 */
#include "config/assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/context.hpp"

namespace quorvel::config {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const fs::path kUi = fs::path(QUORVEL_SOURCE_DIR) / "ui";

// A file that cannot be opened yields an empty vector, not an error, so it shows up as a byte
// mismatch in the caller.
Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file of the built front end on disk, by the path it is served under.
std::vector<std::string> dist_paths() {
  std::vector<std::string> out;
  // The directory iterator would throw on a missing folder; an empty list lets the test fail with
  // its own message.
  if (!fs::is_directory(kUi / "dist")) return out;
  for (const auto& entry : fs::recursive_directory_iterator(kUi / "dist")) {
    // ui/dist/assets/a.js becomes "/assets/a.js"; directories themselves get no entry.
    if (entry.is_regular_file()) out.push_back("/" + fs::relative(entry.path(), kUi / "dist").generic_string());
  }
  // Directory iteration has no fixed order, and the list is compared element by element with
  // assets.paths(), which therefore has to be sorted too.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Assets, EveryBuiltFileIsEmbeddedAndDecompressesToItsBytes) {
  const auto assets = generated_context().assets;
  if (!fs::exists(kUi / "package.json")) {
    EXPECT_TRUE(assets.empty()) << "no front end to build, yet files are embedded";
    return;
  }
  const auto on_disk = dist_paths();
  ASSERT_FALSE(on_disk.empty()) << "the build left no ui/dist";
  EXPECT_NE(std::find(on_disk.begin(), on_disk.end(), "/index.html"), on_disk.end());

  const auto embedded = assets.paths();
  EXPECT_EQ(std::vector<std::string>(embedded.begin(), embedded.end()), on_disk);
  for (const auto& path : on_disk) {
    SCOPED_TRACE(path);
    const auto served = assets.get(path);
    ASSERT_TRUE(served.has_value());
    // The leading slash must go: joining an absolute path with / would replace ui/dist instead of
    // extending it.
    EXPECT_TRUE(served->bytes == read_file(kUi / "dist" / path.substr(1)));
    EXPECT_EQ(served->mime, mime_type(path));
    if (path.ends_with(".js")) {
      EXPECT_EQ(served->mime, "text/javascript");
    }
  }
  ASSERT_TRUE(asset("/index.html").has_value());
  EXPECT_EQ(asset("/index.html")->mime, "text/html");
}

TEST(Assets, ServesOnlyExactPaths) {
  for (const char* path : {"index.html", "/", "", "/INDEX.HTML", "/assets/", "/../ui/dist/index.html",
                           "/assets/missing.js"}) {
    EXPECT_FALSE(asset(path).has_value()) << path;
  }
}

TEST(Assets, MimeTypeByExtension) {
  // The extension is what follows the last dot of the last segment, whatever its case:
  // index.js.map counts as map, and README under /assets.js has none and falls back to
  // octet-stream.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-DiwrgTda.js", "text/javascript"},
      {"/assets/chunk.mjs", "text/javascript"},
      {"/assets/index-BdQq_4o_.css", "text/css"},
      {"/assets/logo.SVG", "image/svg+xml"},
      {"/icon.png", "image/png"},
      {"/favicon.ico", "image/x-icon"},
      {"/assets/font.woff2", "font/woff2"},
      {"/assets/index.js.map", "application/json"},
      {"/manifest.webmanifest", "application/manifest+json"},
      {"/sounds/alarm.wav", "audio/wav"},
      {"/assets/data.bin", "application/octet-stream"},
      {"/assets.js/README", "application/octet-stream"},
      {"/html", "application/octet-stream"},
  };
  for (const auto& [path, mime] : cases) EXPECT_EQ(mime_type(path), mime) << path;
}

Bytes compress(const std::string& text) {
  Bytes out(BrotliEncoderMaxCompressedSize(text.size()));
  // Capacity going in, bytes written coming out; the resize below then trims the worst-case
  // buffer.
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_DEFAULT_MODE, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

TEST(Assets, StoredDataThatDoesNotDecompressToItsSizeIsNotServed) {
  const std::string text = "<!doctype html><title>Quorvel</title>";
  const auto good = compress(text);
  const auto empty = compress("");
  const Bytes garbage = {0x1b, 0xff, 0x00, 0x12, 0x34};
  // The text has 37 bytes, so /short.html claims 36 and /long.html 38 over a valid stream; both
  // must be refused, just like a stream that is broken or cut in half.
  const EmbeddedFile files[] = {
      {"/ok.html", good, text.size()},
      {"/empty.txt", empty, 0},
      {"/short.html", good, text.size() - 1},
      {"/long.html", good, text.size() + 1},
      {"/garbage.js", garbage, 5},
      {"/cut.html", std::span(good).first(good.size() / 2), text.size()},
  };
  const Assets assets(files);
  const auto ok = assets.get("/ok.html");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(std::string(ok->bytes.begin(), ok->bytes.end()), text);
  // An empty file is still a found file: a value with no bytes, distinct from the missing value of
  // a refused entry.
  ASSERT_TRUE(assets.get("/empty.txt").has_value());
  EXPECT_TRUE(assets.get("/empty.txt")->bytes.empty());
  for (const char* path : {"/short.html", "/long.html", "/garbage.js", "/cut.html"}) {
    EXPECT_FALSE(assets.get(path).has_value()) << path;
  }
}

}  // namespace
}  // namespace quorvel::config
