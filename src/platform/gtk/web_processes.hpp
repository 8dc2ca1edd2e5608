#pragma once
// The helper processes WebKit starts for the web views (the web process and the network process,
// which keeps the pages' local storage), found among a process's children through /proc. The
// application waits for them to end before it exits, so that what a page stored in its last moment
// is on disk and a new start never finds the storage still held by the old one.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::platform::gtk {

// The fields of /proc/<pid>/stat the search needs.
struct ProcessStat {
  std::string name;  // the command name, as the kernel cuts it (15 bytes)
  char state = '?';  // R, S, D, ... Z for a child that has ended and not been reaped yet
  pid_t parent = 0;
};

// Reads the text of /proc/<pid>/stat; none when it is not in the kernel's form. The name stands in
// parentheses and may itself hold spaces and parentheses: it ends at the last ')'.
std::optional<ProcessStat> parse_process_stat(std::string_view text);

// Whether a process of that command name is one of WebKit's helpers.
bool is_web_helper(std::string_view name);

// The children of `parent` that are WebKit helpers and have not ended, under `proc` (/proc).
std::vector<pid_t> live_web_helpers(pid_t parent, const std::filesystem::path& proc = "/proc");

}  // namespace quorvel::platform::gtk
