/*
 * Takes the process from registration to its exit code. run creates the App and passes it to
 * run_app, which installs the handlers, has the context built on a second thread, gives it to the
 * platform and stays in the event loop. Failures on the way are turned into a message and an exit
 * code by fatal. The handlers capture the App by reference, so it has to outlive the loop.
 */
#include "desktop/startup.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "desktop/app.hpp"
#include "desktop/data_folder_notice.hpp"
#include "desktop/setup.hpp"
#include "desktop/visibility.hpp"

namespace quorvel::desktop {

namespace {

struct ContextJob {
  // Points at the caller's factory, which stays valid because the caller joins the thread before
  // it returns.
  const ContextFactory* make;
  ContextOutcome outcome;
};

void* context_creation_thread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  // An exception that left a thread's start function would terminate the process, so it becomes a
  // flag for the joining thread.
  try {
    job->outcome.context = (*job->make)();
  } catch (...) {
    job->outcome.failed = true;
  }
  return nullptr;
}

std::string thread_error(int code) { return "unable to create thread with 8MiB stack: " + std::string(std::strerror(code)); }

int fatal(std::ostream& err, const std::string& message) {
  err << message << std::endl;
  return kFatalExitCode;
}

}  // namespace

Result<ContextOutcome> build_context_on_large_stack(const ContextFactory& make, std::size_t stack_size) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return make_error(thread_error(rc));
  // Destroys the attributes on every return below. It is declared after the initialisation
  // succeeded, since only initialised attributes may be destroyed.
  struct AttrGuard {
    pthread_attr_t* a;
    ~AttrGuard() { pthread_attr_destroy(a); }
  } guard{&attr};
  if (int rc = pthread_attr_setstacksize(&attr, stack_size); rc != 0) return make_error(thread_error(rc));
  // Lives on this stack frame while the new thread writes to it, so no return may come between a
  // successful create and the join.
  ContextJob job{&make, {}};
  pthread_t thread;
  if (int rc = pthread_create(&thread, &attr, &context_creation_thread, &job); rc != 0) {
    return make_error(thread_error(rc));
  }
  pthread_setname_np(thread, "context-create");
  pthread_join(thread, nullptr);
  return std::move(job.outcome);
}

int run_app(App& app, const ContextFactory& make_context, const Installer& install, std::ostream& err,
            std::size_t stack_size) {
  auto& p = app.platform;
  // All three registrations run while the list is built, before the first result is looked at; the
  // message names the first failure in list order.
  for (auto registered : {p.register_notifications(), p.register_opener(true), p.register_autostart({})}) {
    if (!registered) return fatal(err, "error while running the application: " + registered.error());
  }
  // Said once, before anything tries to keep a file there.
  if (const auto notice = data_folder_notice(p)) err << *notice << std::endl;
  // Runs before the event loop, because setup_app reads the thread bodies that the installer puts
  // into the App.
  if (install) install(app);
  p.set_command_handler([&app](platform::CommandCall call) { return app.dispatcher.invoke(app, std::move(call)); });
  p.set_setup_hook([&app] { return setup_app(app); });
  p.add_window_event_listener([&app](const platform::WindowEvent& event, platform::WindowEventControl& control) {
    handle_window_event(app, event, control);
  });
  // A later start of the program: the main window, or the sign-in window without a session.
  p.set_activation_handler([&app] { show_main_window(app); });

  auto context = build_context_on_large_stack(make_context, stack_size);
  if (!context) return fatal(err, context.error());
  if (context->failed) return fatal(err, "the generated context failed during its creation");

  if (auto built = p.build(std::move(context->context)); !built) {
    return fatal(err, "error while running the application: " + built.error());
  }
  auto ran = p.run_event_loop();
  if (!ran) return fatal(err, "error while running the application: " + ran.error());
  return *ran;
}

void run(platform::Platform& platform, const ContextFactory& make_context, const Installer& install) {
  // The application lives until the process ends: threads that are still running keep using it.
  auto app = std::make_unique<App>(platform);
  const int code = run_app(*app, make_context, install, std::cerr);
  // _exit flushes neither C++ streams nor C buffers, so pending output is written out here first.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::_exit(code);
}

}  // namespace quorvel::desktop
