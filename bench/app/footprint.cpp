// The memory of some processes taken together, in kB: their PSS (a page that other processes map
// too counts in part), and the pages they keep resident between them, each physical page once:
// what their PSS would be if nothing else on the machine mapped the same files. The second needs
// the page frame numbers, which only root may read; without them it is "-".
//   app_bench_footprint PID...   prints "<pss> <resident-once|-> <name>=<pss> ..."
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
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

// Adds the frame of every resident page of `pid` to `frames`; false when the frames are hidden.
bool add_frames(const std::string& pid, std::unordered_set<std::uint64_t>& frames) {
  const long page = ::sysconf(_SC_PAGESIZE);
  const int fd = ::open(("/proc/" + pid + "/pagemap").c_str(), O_RDONLY);
  if (fd < 0) return false;
  std::ifstream smaps("/proc/" + pid + "/smaps");
  bool visible = true;
  std::string line;
  std::uint64_t start = 0, end = 0;
  std::vector<std::uint64_t> entries;
  while (std::getline(smaps, line)) {
    if (line.find('-') != std::string::npos && line.find(':') > line.find(' ')) {
      std::sscanf(line.c_str(), "%lx-%lx", &start, &end);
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
        else frames.insert(frame);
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
  bool visible = true;
  for (int i = 1; i < argc; ++i) {
    const std::string pid = argv[i];
    const std::uint64_t kb = pss_kb(pid);
    std::string name;
    std::getline(std::ifstream("/proc/" + pid + "/comm") >> std::ws, name);
    if (kb == 0 && name.empty()) continue;  // ended meanwhile
    pss += kb;
    for (char& c : name) c = c == ' ' ? '_' : c;
    parts << ' ' << name << '=' << kb;
    visible = add_frames(pid, frames) && visible;
  }
  const long page_kb = ::sysconf(_SC_PAGESIZE) / 1024;
  std::cout << pss << ' ' << (visible ? std::to_string(frames.size() * page_kb) : std::string("-")) << parts.str()
            << '\n';
  return 0;
}
