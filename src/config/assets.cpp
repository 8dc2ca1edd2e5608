/*
 * Finds an embedded front-end file by its path, decompresses it and pairs the bytes with a MIME
 * type. asset asks the embedded set, whose get runs the lookup, decompress and mime_type in turn.
 * Nothing is cached, so each request decompresses again and the caller owns the resulting bytes. A
 * missing file and a failed decompression look the same to the caller: no value.
 */
#include "config/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace quorvel::config {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kMimeTypes{{
    {".html", "text/html"},
    {".js", "text/javascript"},
    {".mjs", "text/javascript"},
    {".css", "text/css"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".ico", "image/x-icon"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".ttf", "font/ttf"},
    {".wav", "audio/wav"},
    {".mp3", "audio/mpeg"},
    {".txt", "text/plain"},
}};

// The length check comes first because stepping back by a longer suffix would leave the text. Only
// ASCII letters are folded, whatever the locale.
bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(), [](char a, char b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
  });
}

std::optional<std::vector<std::uint8_t>> decompress(const EmbeddedFile& file) {
  // One spare byte: a stream that decodes to more than the recorded size fills it and fails the
  // size check instead of being cut short unnoticed.
  std::vector<std::uint8_t> out(file.size + 1);
  // Passed in as the room available and overwritten by the decoder with the number of bytes
  // written.
  std::size_t decoded = out.size();
  const auto result = BrotliDecoderDecompress(file.compressed.size(), file.compressed.data(), &decoded,
                                              out.data());
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != file.size) return std::nullopt;
  out.resize(decoded);
  return out;
}

}  // namespace

// Only the part after the last slash is compared, so a dot in a folder name has no effect. The dot
// in each table entry keeps similar extensions apart: "app.mjs" does not match ".js", and
// "app.js.map" gets the type of ".map".
std::string_view mime_type(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (const auto& [extension, mime] : kMimeTypes) {
    if (ends_with_ignoring_case(name, extension)) return mime;
  }
  return "application/octet-stream";
}

std::optional<Asset> Assets::get(std::string_view path) const {
  // The comparison is exact, so "index.html" does not find "/index.html".
  const auto it = std::find_if(files_.begin(), files_.end(),
                               [&](const EmbeddedFile& f) { return f.path == path; });
  if (it == files_.end()) return std::nullopt;
  auto bytes = decompress(*it);
  if (!bytes) return std::nullopt;
  return Asset{std::move(*bytes), std::string(mime_type(path))};
}

std::vector<std::string_view> Assets::paths() const {
  std::vector<std::string_view> out;
  out.reserve(files_.size());
  for (const auto& f : files_) out.push_back(f.path);
  return out;
}

std::optional<Asset> asset(std::string_view path) { return Assets::embedded().get(path); }

}  // namespace quorvel::config
