#pragma once
// Captured PowerShell runs: the program found on the search path, hidden, in its own process group,
// both output streams captured and decoded, and a time limit after which the child and everything it
// started are killed (a hung Outlook must not hold up every later run).
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"
#include "records/result.hpp"

namespace quorvel::outlook {

inline constexpr std::chrono::seconds kPowershellTimeLimit{120};

// Both streams as UTF-8 text (invalid bytes replaced) with white space trimmed at both ends.
struct PowershellOutput {
  std::string out;
  std::string err;
  bool operator==(const PowershellOutput&) const = default;
};

// Runs `command` (argv, program first) to its end. A run killed at its time limit counts as one that
// printed nothing. Fails with the cause only when the program cannot be started.
Result<PowershellOutput> run_powershell(platform::Platform& platform, const std::vector<std::string>& command);

// The bytes as UTF-8, each maximal invalid sequence replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace quorvel::outlook
