/*
 * Creates private folders, tests whether they can be written to, and turns arbitrary text into
 * single path components for the mail archive. data_folder and unusable_folder both build on
 * create_private_folders, but only the latter passes its error on. The archive paths nest from
 * root to account to folder, with archive_component naming the lower two levels; it falls back to
 * sanitize_component plus a hash for text that is not a plain name. The path builders only compose
 * names and touch no disk, and nothing is remembered between calls.
 */
#include "mail/data_folder.hpp"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace quorvel::mail {

std::error_code create_private_folders(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> missing;
  std::error_code ec;
  // Climbs from the path to its nearest existing ancestor, collecting the missing folders deepest
  // first. An ancestor that cannot be examined counts as missing, so mkdir gets to report the
  // cause.
  for (auto p = path; !p.empty() && !std::filesystem::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    // A root is its own parent, so the climb would never end if even the root could not be
    // examined.
    if (p == p.parent_path()) break;
  }
  // Runs backwards because a parent must exist before its child can be made.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // EEXIST is accepted because another process may have made the folder since the check.
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::system_category()};
  }
  return {};
}

std::optional<FolderFault> unusable_folder(const std::filesystem::path& folder) {
  if (auto ec = create_private_folders(folder)) return FolderFault{false, ec};
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    // A path that exists but is no folder leaves ec clear, so the cause has to be supplied here.
    return FolderFault{false, ec ? ec : std::make_error_code(std::errc::not_a_directory)};
  }
  std::string probe = (folder / ".write-test-XXXXXX").string();
  // mkstemp writes the chosen name over the X characters in place, which is why the probe is a
  // mutable string and can then be unlinked by it.
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return FolderFault{true, {errno, std::system_category()}};
  ::close(fd);
  ::unlink(probe.c_str());
  return std::nullopt;
}

namespace {

// The length of the UTF-8 sequence that starts with `lead`, or 1 for a byte that starts none.
std::size_t sequence_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
  // A sequence cut short by the end of the text counts as one byte, which also keeps the loop
  // below inside the text.
  if (at + len > text.size()) return 1;
  for (std::size_t i = 1; i < len; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  }
  return len;
}

bool kept(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

std::optional<std::filesystem::path> data_folder(platform::Platform& platform) {
  auto dir = platform.app_data_dir();
  if (!dir) return std::nullopt;
  create_private_folders(*dir);
  return dir;
}

std::string sanitize_component(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t len = sequence_length(text, at);
    // A two-byte "é" gives a single '_'. A stray byte also has length 1, but kept refuses it.
    out += (len == 1 && kept(text[at])) ? text[at] : '_';
    at += len;
  }
  // An empty result is caught here too; "." and ".." must not get through, since they would name
  // an existing folder instead of a new one.
  if (out.find_first_not_of('.') == std::string::npos) return "_";
  return out;
}

std::string archive_component(std::string_view text) {
  const bool plain = !text.empty() && text.size() <= kMaxReadableComponent &&
                     std::all_of(text.begin(), text.end(), kept) && text.find_first_not_of('.') != std::string_view::npos;
  if (plain) return std::string(text);
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : text) {
    // The cast prevents sign extension of bytes from 0x80 up, which would change the hash, and
    // with it the folder name, between platforms.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  // The sanitized text is pure ASCII, so the cut cannot split a character; the longest name is 80
  // + 1 + 16 = 97 bytes.
  return sanitize_component(text).substr(0, kMaxReadableComponent) + "_" + hex;
}

std::optional<std::string> earlier_account_component(std::string_view account_id,
                                                     const std::vector<std::string>& other_ids) {
  std::string earlier = sanitize_component(account_id);
  if (earlier == archive_component(account_id)) return std::nullopt;
  for (const auto& other : other_ids) {
    // The ids "a b" and "a_b" both gave "a_b", so that folder may hold copies of both and is
    // claimed for neither.
    if (other != account_id && sanitize_component(other) == earlier) return std::nullopt;
  }
  return earlier;
}

std::filesystem::path mail_archive_root(const std::filesystem::path& data) { return data / "mail-archive"; }

std::filesystem::path account_archive_folder(const std::filesystem::path& data, std::string_view account_id) {
  return mail_archive_root(data) / archive_component(account_id);
}

std::filesystem::path folder_archive_folder(const std::filesystem::path& data, std::string_view account_id,
                                            std::string_view raw_folder) {
  return account_archive_folder(data, account_id) / archive_component(raw_folder);
}

}  // namespace quorvel::mail
