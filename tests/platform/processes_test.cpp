// Child processes with real programs: captured output and status, start failures, killing a child in
// its own process group, and the time limit of captured runs.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/processes.hpp"

namespace quorvel::platform {
namespace {

TEST(Processes, CapturedRunsKeepBothStreamsAndTheStatus) {
  auto run = run_captured_process({"sh", "-c", "printf 'sal\\0ida'; printf 'error' >&2; exit 3"}, {});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->out, std::string("sal\0ida", 7));
  EXPECT_EQ(run->err, "error");
  EXPECT_EQ(run->exit_status, 3);

  // Output larger than a pipe holds, on both streams at once, does not stall the child.
  auto big = run_captured_process({"sh", "-c", "head -c 300000 /dev/zero; head -c 200000 /dev/zero >&2"}, {});
  ASSERT_TRUE(big.ok()) << big.error();
  EXPECT_EQ(big->out.size(), 300000u);
  EXPECT_EQ(big->err.size(), 200000u);

  // Standard input is empty: a program that reads it ends at once.
  auto reader = run_captured_process({"cat"}, {});
  ASSERT_TRUE(reader.ok());
  EXPECT_EQ(reader->out, "");
  EXPECT_EQ(reader->exit_status, 0);
}

TEST(Processes, ArgumentsAreNeverReadByAShell) {
  auto run = run_captured_process({"printf", "%s", "a b; echo injected $(id)"}, {});
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->out, "a b; echo injected $(id)");
}

TEST(Processes, StartFailuresAreErrors) {
  auto missing = run_captured_process({"quorvel-no-such-program"}, {});
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("quorvel-no-such-program"), std::string::npos);
  EXPECT_FALSE(spawn_process({}, {}).ok());
  EXPECT_FALSE(spawn_process({""}, {}).ok());
}

TEST(Processes, SpawnedChildrenAreWaitedOrKilled) {
  auto done = spawn_process({"sh", "-c", "exit 7"}, {});
  ASSERT_TRUE(done.ok());
  EXPECT_EQ((*done)->wait(), 7);
  EXPECT_EQ((*done)->wait(), 7);  // a second wait answers the same

  auto sleeper = spawn_process({"sh", "-c", "sleep 30 & wait"}, ProcessOptions{true, true});
  ASSERT_TRUE(sleeper.ok());
  (*sleeper)->kill();
  EXPECT_EQ((*sleeper)->wait(), 128 + 9);
  (*sleeper)->kill();  // killing an ended child is harmless
}

TEST(Processes, CapturedRunsEndAtTheirTimeLimitWithTheirWholeGroup) {
  using namespace std::chrono_literals;
  const ProcessOptions group{true, true};

  // A child that hangs, and one that leaves a grandchild holding the pipes open, both end in time.
  for (const char* hang : {"printf partial; sleep 30", "(sleep 30) & printf partial; exit 0"}) {
    const auto started = std::chrono::steady_clock::now();
    auto run = run_captured_process({"sh", "-c", hang}, group, 2s);
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << hang;
    EXPECT_TRUE(run->timed_out) << hang;
    EXPECT_EQ(run->out, "partial") << hang;
  }

  // A child that ends within its limit is not marked.
  auto quick = run_captured_process({"sh", "-c", "printf done"}, group, 60s);
  ASSERT_TRUE(quick.ok());
  EXPECT_FALSE(quick->timed_out);
  EXPECT_EQ(quick->out, "done");
  EXPECT_EQ(quick->exit_status, 0);
}

}  // namespace
}  // namespace quorvel::platform
