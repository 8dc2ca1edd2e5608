#pragma once
// What the benches share: figures, each a case of ours followed by its peers measured in the same
// run, and the protocol of bench/callgrind.sh, which counts instructions inside measured_case only:
//
//   BENCH --cases        the cases, one figure per line: the figure's case, then its peers
//   BENCH --once CASE    one run of CASE through measured_case, after one that builds its inputs;
//                        prints "CASE: N UNIT" (N units done: bytes, occurrences, passes)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::bench {

struct Case {
  std::string name;
  std::string unit;
  std::function<std::size_t()> run;  // one run; returns how many units it did
  // Before each run, outside the measured part: puts back what a run changes (a first pass needs
  // empty bookkeeping, say).
  std::function<void()> reset = [] {};
};
using Figure = std::vector<Case>;

// A value made on first use, so that one case under callgrind builds only its own input.
template <typename T>
class Lazy {
 public:
  explicit Lazy(std::function<T()> make) : make_(std::move(make)) {}
  T& operator*() {
    if (!value_) value_.emplace(make_());
    return *value_;
  }

 private:
  std::function<T()> make_;
  std::optional<T> value_;
};

// The one function callgrind collects in (--toggle-collect=*measured_case*).
__attribute__((noinline)) inline std::size_t measured_case(const Case& c) { return c.run(); }

// Answers --cases and --once; returns false for any other command line, which the bench handles.
inline bool answer_protocol(int argc, char** argv, const std::vector<Figure>& figures, int& exit_code) {
  if (argc == 2 && std::strcmp(argv[1], "--cases") == 0) {
    for (const auto& figure : figures) {
      for (const Case& c : figure) std::printf("%s ", c.name.c_str());
      std::printf("\n");
    }
    exit_code = 0;
    return true;
  }
  if (argc == 3 && std::strcmp(argv[1], "--once") == 0) {
    for (const auto& figure : figures) {
      for (const Case& c : figure) {
        if (c.name != argv[2]) continue;
        c.reset();
        c.run();  // builds the case's inputs outside the measured run
        c.reset();
        std::printf("%s: %zu %s\n", argv[2], measured_case(c), c.unit.c_str());
        exit_code = 0;
        return true;
      }
    }
    std::fprintf(stderr, "unknown case %s\n", argv[2]);
    exit_code = 1;
    return true;
  }
  return false;
}

// The shortest of `rounds` timed runs, in seconds, and the units the last one did.
inline double best_seconds(const Case& c, int rounds, std::size_t& units) {
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    c.reset();
    const auto start = std::chrono::steady_clock::now();
    units = c.run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace quorvel::bench
