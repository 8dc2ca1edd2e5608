#pragma once
// Child processes started with posix_spawn: looked up on the search path, no shell, standard input
// from /dev/null. A child in its own process group is ended with everything it started.
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace quorvel::platform::gtk {

Result<std::unique_ptr<Process>> spawn_process(const std::vector<std::string>& argv, ProcessOptions options);
// Starts the child and reaps it on a thread of its own when it ends.
void spawn_detached_process(const std::vector<std::string>& argv);
Result<CapturedOutput> run_captured_process(const std::vector<std::string>& argv, ProcessOptions options);

}  // namespace quorvel::platform::gtk
