#include "platform/gtk/web_processes.hpp"

#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

namespace quorvel::platform::gtk {

std::optional<ProcessStat> parse_process_stat(std::string_view text) {
  const std::size_t open = text.find('(');
  const std::size_t close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  ProcessStat stat;
  stat.name = std::string(text.substr(open + 1, close - open - 1));
  // After the name: " <state> <parent> ...".
  std::string_view rest = text.substr(close + 1);
  if (rest.size() < 4 || rest[0] != ' ' || rest[2] != ' ') return std::nullopt;
  stat.state = rest[1];
  rest.remove_prefix(3);
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), stat.parent);
  if (error != std::errc() || (end != rest.data() + rest.size() && *end != ' ')) return std::nullopt;
  return stat;
}

bool is_web_helper(std::string_view name) { return name.starts_with("WebKit"); }

std::vector<pid_t> live_web_helpers(pid_t parent, const std::filesystem::path& proc) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(proc, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    pid_t pid = 0;
    const auto [last, error] = std::from_chars(entry.data(), entry.data() + entry.size(), pid);
    if (error != std::errc() || last != entry.data() + entry.size()) continue;
    std::ifstream file(it->path() / "stat");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::optional<ProcessStat> stat = parse_process_stat(text);
    if (!stat || stat->parent != parent || !is_web_helper(stat->name)) continue;
    if (stat->state == 'Z' || stat->state == 'X') continue;
    found.push_back(pid);
  }
  return found;
}

}  // namespace quorvel::platform::gtk
