#pragma once
// Child processes started with posix_spawn: looked up on the search path, no shell, standard input
// from /dev/null. A child in its own process group is ended with everything it started. Shared by
// every implementation that starts real programs.
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace quorvel::platform {

Result<std::unique_ptr<Process>> spawn_process(const std::vector<std::string>& argv, ProcessOptions options);
// Starts the child and reaps it on a thread of its own when it ends.
void spawn_detached_process(const std::vector<std::string>& argv);
// Runs the child to its end, reading both streams as they come. With a time limit, a child still
// running when it is reached is killed (its process group too when it has one), reaped, and the run
// answers what was read so far with `timed_out` set.
Result<CapturedOutput> run_captured_process(const std::vector<std::string>& argv, ProcessOptions options,
                                            TimeLimit time_limit = std::nullopt);

}  // namespace quorvel::platform
