#include "mail/data_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace quorvel::mail {

namespace {

// mkdir -p with mode 0700 for every folder it makes; errors are left for the caller to ignore.
void create_private_folders(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> missing;
  std::error_code ec;
  for (auto p = path; !p.empty() && !std::filesystem::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return;
  }
}

// The length of the UTF-8 sequence that starts with `lead`, or 1 for a byte that starts none.
std::size_t sequence_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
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
    out += (len == 1 && kept(text[at])) ? text[at] : '_';
    at += len;
  }
  if (out.find_first_not_of('.') == std::string::npos) return "_";
  return out;
}

std::filesystem::path mail_archive_root(const std::filesystem::path& data) { return data / "mail-archive"; }

std::filesystem::path account_archive_folder(const std::filesystem::path& data, std::string_view account_id) {
  return mail_archive_root(data) / sanitize_component(account_id);
}

Result<void> write_archive_file(const std::filesystem::path& folder, const std::string& name, std::string_view bytes) {
  create_private_folders(folder);
  const std::filesystem::path target = folder / name;
  std::filesystem::path temporary = target;
  temporary += ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return make_error(std::strerror(errno));
  int failure = 0;
  while (failure == 0 && !bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) failure = n < 0 ? errno : EIO;
    else bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (failure == 0 && ::fsync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) failure = errno;
  if (failure != 0) {
    std::error_code ec;
    std::filesystem::remove(temporary, ec);
    return make_error(std::strerror(failure));
  }
  return {};
}

}  // namespace quorvel::mail
