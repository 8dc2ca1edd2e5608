#pragma once
// Start-up: registers the facilities, installs the dispatcher, the setup hook and the window-event
// listener, builds the generated context on a thread with an 8 MiB stack, builds the application
// and runs the event loop until the tray's quit item ends it.
#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>

#include "platform/platform.hpp"
#include "records/result.hpp"

namespace quorvel::desktop {

class App;

inline constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;
// The exit code of a start-up that fails.
inline constexpr int kFatalExitCode = 101;

// Builds the generated context (the configuration's value, in the form the platform's `build` takes).
using ContextFactory = std::function<std::shared_ptr<const config::Context>()>;
// Registers the subsystems' command bodies, threads and steps into the application.
using Installer = std::function<void(App&)>;

// Runs `make` on a new thread with the given stack size and waits for it. Fails with "unable to create
// thread with 8MiB stack: {reason}" when the thread cannot be started; a context that throws gives the
// second failure kind.
struct ContextOutcome {
  std::shared_ptr<const config::Context> context;
  bool failed = false;  // the factory did not return a context
};
Result<ContextOutcome> build_context_on_large_stack(const ContextFactory& make,
                                                    std::size_t stack_size = kContextStackSize);

// The whole start-up and the event loop; returns the exit code (0 from the quit item, 101 after a fatal
// error, whose message went to `err`).
int run_app(App& app, const ContextFactory& make_context, const Installer& install, std::ostream& err,
            std::size_t stack_size = kContextStackSize);

// The process's run step: run_app on a new application, then the process ends with the exit code,
// without running static destructors under the detached threads that may still run.
[[noreturn]] void run(platform::Platform& platform, const ContextFactory& make_context, const Installer& install);

}  // namespace quorvel::desktop
