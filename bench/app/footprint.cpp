// The memory of some processes taken together, in kB: their PSS (a page that other processes map
// too counts in part), and the pages they keep resident between them, each physical page once:
// what their PSS would be if nothing else on the machine mapped the same files. The second needs
// the page frame numbers, which only root may read; without them it is "-". With --kinds, the pages
// counted once are also told apart by what they belong to, each counted for the first process and
// kind of mapping that holds it: a library or file by its name, the heap, the stacks, anonymous
// memory (executable apart: the JavaScript and shader code made at run time), shared memory.
//   app_bench_footprint [--kinds] PID...   prints "<pss> <resident-once|-> <name>=<pss> ..."
//                                          then, with --kinds, "<kB>\t<name>\t<kind>" lines
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_set>
#include <vector>

namespace {

std::uint64_t pss_kb(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/smaps_rollup");
  std::string key;
  std::uint64_t kb = 0;
  while (in >> key) {
    if (key == "Pss:") {
      in >> kb;
      return kb;
    }
    in.ignore(4096, '\n');
  }
  return 0;
}

// What a mapping of /proc/PID/smaps holds, from its permissions and its path.
std::string mapping_kind(std::string_view perms, std::string_view path) {
  if (path.empty()) return perms.find('x') != std::string_view::npos ? "anonymous, executable" : "anonymous";
  if (path.front() == '[') return std::string(path);
  if (path.starts_with("/SYSV") || path.starts_with("/memfd:") || path.starts_with("/dev/shm/")) return "shared memory";
  constexpr std::string_view deleted = " (deleted)";
  if (path.ends_with(deleted)) path.remove_suffix(deleted.size());
  return std::string(path.substr(path.rfind('/') + 1));
}

// The pages counted once, by process name and kind of mapping, in kB.
using Kinds = std::map<std::pair<std::string, std::string>, std::uint64_t>;

// Adds the frame of every resident page of `pid` to `frames`, and the pages seen first here to
// `kinds` under `name`; false when the frames are hidden.
bool add_frames(const std::string& pid, const std::string& name, std::unordered_set<std::uint64_t>& frames,
                Kinds& kinds) {
  const long page = ::sysconf(_SC_PAGESIZE);
  const int fd = ::open(("/proc/" + pid + "/pagemap").c_str(), O_RDONLY);
  if (fd < 0) return false;
  std::ifstream smaps("/proc/" + pid + "/smaps");
  bool visible = true;
  std::string line;
  std::uint64_t start = 0, end = 0;
  std::uint64_t* counted = nullptr;
  std::vector<std::uint64_t> entries;
  while (std::getline(smaps, line)) {
    if (line.find('-') != std::string::npos && line.find(':') > line.find(' ')) {
      std::istringstream header(line);
      std::string range, perms, offset, device, inode, path;
      header >> range >> perms >> offset >> device >> inode >> std::ws;
      std::getline(header, path);
      std::sscanf(range.c_str(), "%lx-%lx", &start, &end);
      counted = &kinds[{name, mapping_kind(perms, path)}];
      continue;
    }
    std::uint64_t rss = 0;
    if (std::sscanf(line.c_str(), "Rss: %lu kB", &rss) != 1 || rss == 0) continue;
    // Only the areas with resident pages: the large reserved ones are read past.
    for (std::uint64_t at = start; at < end;) {
      const std::uint64_t count = std::min<std::uint64_t>((end - at) / page, 1u << 16);
      entries.resize(count);
      const auto want = static_cast<ssize_t>(count * sizeof(std::uint64_t));
      if (::pread(fd, entries.data(), want, static_cast<off_t>(at / page * sizeof(std::uint64_t))) != want) break;
      for (std::uint64_t e : entries) {
        if (!(e >> 63 & 1)) continue;
        const std::uint64_t frame = e & ((std::uint64_t{1} << 55) - 1);
        if (frame == 0) visible = false;
        else if (frames.insert(frame).second) *counted += page / 1024;
      }
      at += count * page;
    }
  }
  ::close(fd);
  return visible;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t pss = 0;
  std::ostringstream parts;
  std::unordered_set<std::uint64_t> frames;
  Kinds kinds;
  bool visible = true;
  const bool by_kind = argc > 1 && std::string_view(argv[1]) == "--kinds";
  for (int i = by_kind ? 2 : 1; i < argc; ++i) {
    const std::string pid = argv[i];
    const std::uint64_t kb = pss_kb(pid);
    std::string name;
    std::getline(std::ifstream("/proc/" + pid + "/comm") >> std::ws, name);
    if (kb == 0 && name.empty()) continue;  // ended meanwhile
    pss += kb;
    for (char& c : name) c = c == ' ' ? '_' : c;
    parts << ' ' << name << '=' << kb;
    visible = add_frames(pid, name, frames, kinds) && visible;
  }
  const long page_kb = ::sysconf(_SC_PAGESIZE) / 1024;
  std::cout << pss << ' ' << (visible ? std::to_string(frames.size() * page_kb) : std::string("-")) << parts.str()
            << '\n';
  if (by_kind && visible) {
    for (const auto& [where, kb] : kinds) {
      if (kb > 0) std::cout << kb << '\t' << where.first << '\t' << where.second << '\n';
    }
  }
  return 0;
}
