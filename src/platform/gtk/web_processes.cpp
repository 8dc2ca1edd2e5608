/*
 * Lists a process's running WebKit children by walking the numeric entries of a proc directory,
 * parsing each one's stat text and filtering on parent, name and state. A process that vanishes
 * midway yields empty text, which fails to parse and is skipped. Nothing is kept between calls, so
 * each result is a fresh snapshot.
 */
#include "platform/gtk/web_processes.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <system_error>

namespace quorvel::platform::gtk {

std::optional<ProcessStat> parse_process_stat(std::string_view text) {
  const std::size_t open = text.find('(');
  // Searching from the end keeps inner parentheses: "12 (a) b) S 7" gives the name "a) b".
  const std::size_t close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  ProcessStat stat;
  stat.name = std::string(text.substr(open + 1, close - open - 1));
  // After the name: " <state> <parent> ...".
  std::string_view rest = text.substr(close + 1);
  // Four characters is the shortest valid rest, as in " S 7"; dropping three leaves the parent's
  // number in front.
  if (rest.size() < 4 || rest[0] != ' ' || rest[2] != ' ') return std::nullopt;
  stat.state = rest[1];
  rest.remove_prefix(3);
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), stat.parent);
  if (error != std::errc() || (end != rest.data() + rest.size() && *end != ' ')) return std::nullopt;
  return stat;
}

bool is_web_helper(std::string_view name) { return name.starts_with("WebKit"); }

namespace {

// The start of a small file, or nothing when it cannot be read. A process that ends while its
// status is read makes the read fail (with ESRCH): it counts as gone, and nothing throws.
std::string read_small_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text(4096, '\0');
  ssize_t got = 0;
  do {
    got = ::read(fd, text.data(), text.size());
  } while (got < 0 && errno == EINTR);
  ::close(fd);
  // A failed read returns -1, which must become an empty text rather than a huge size.
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

}  // namespace

std::vector<pid_t> live_web_helpers(pid_t parent, const std::filesystem::path& proc) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(proc, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    pid_t pid = 0;
    const auto [last, error] = std::from_chars(entry.data(), entry.data() + entry.size(), pid);
    // The whole name must be a number, so entries such as "self" are passed over.
    if (error != std::errc() || last != entry.data() + entry.size()) continue;
    const std::optional<ProcessStat> stat = parse_process_stat(read_small_file(it->path() / "stat"));
    if (!stat || stat->parent != parent || !is_web_helper(stat->name)) continue;
    // An ended child stays listed until it is reaped; counting it would keep a waiting caller
    // waiting for nothing.
    if (stat->state == 'Z' || stat->state == 'X') continue;
    found.push_back(pid);
  }
  return found;
}

}  // namespace quorvel::platform::gtk
