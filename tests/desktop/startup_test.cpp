/*
 * Takes the application through its whole start against the fake desktop: building the context on
 * a thread with a large stack, installing the handlers, building the windows, running the loop and
 * returning an exit code. A run that is meant to succeed needs its quit posted to the main thread
 * beforehand, since that is what ends the loop. Shells start without windows here, and
 * create_windows_on_build names the ones that appear during the build. Failures are read from the
 * exit code and the text written to the error stream.
 */
#include "desktop/startup.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <fstream>
#include <sstream>

#include "../support/temp_dir.hpp"
#include "config/context.hpp"
#include "desktop/app.hpp"
#include "fixture.hpp"

namespace quorvel::desktop {
namespace {

// code starts at -1, a value that no test expects, so it cannot pass for a result of run_app.
struct Started {
  int code = -1;
  std::string err;
};

Started start(test::Shell& shell, const ContextFactory& factory, const Installer& install = {},
              std::size_t stack = kContextStackSize) {
  // The folder lasts only for this call. run_app has returned before it is removed, but the shell
  // still holds its path, so a test must not use the data folder afterwards.
  quorvel::testing::TempDir data("quorvel-startup");
  shell.fake.set_data_dir(data.path());
  std::ostringstream err;
  Started s;
  s.code = run_app(*shell.app, factory, install, err, stack);
  s.err = err.str();
  return s;
}

// An empty context: the platform builds from whatever the factory made.
std::shared_ptr<const config::Context> some_context() {
  return std::make_shared<const config::Context>(config::Context{{}, config::Assets({}), {}, {}});
}

// The tray's quit item, chosen as soon as the loop runs.
void quit_when_running(test::Shell& shell) {
  // Posted before the loop exists, it waits in the queue until the loop runs it. The lambda holds
  // shell by reference, so the shell has to outlive the run.
  shell.fake.post_to_main([&shell] { shell.fake.tray_menu("quit"); });
}

TEST(Startup, RegistersInOrderBuildsFromTheContextAndEndsWithTheQuitItem) {
  test::Shell shell(false);
  shell.fake.create_windows_on_build = {"main", "login"};
  std::vector<std::string> installed_at;
  quit_when_running(shell);
  const auto made = some_context();
  // Copying the log inside the installer pins down when it is called: after the three
  // registrations and before the command handler is set.
  const Started s = start(shell, [made] { return made; }, [&](App&) { installed_at = shell.fake.assembly(); });
  EXPECT_EQ(s.code, 0);
  EXPECT_EQ(s.err, "");
  EXPECT_EQ(installed_at, (std::vector<std::string>{"notifications", "opener intercept=1", "autostart []"}));
  EXPECT_EQ(shell.fake.assembly(),
            (std::vector<std::string>{"notifications", "opener intercept=1", "autostart []", "command_handler",
                                      "setup_hook", "window_listener", "build", "run"}));
  // Compares pointers, so the platform must have received the very object the factory returned and
  // not an equal copy.
  EXPECT_EQ(shell.fake.context(), made);
  EXPECT_TRUE(shell.fake.tray()) << "the setup hook ran";
}

TEST(Startup, ADataFolderThatCannotBeMadeIsSaidOnceBeforeTheRest) {
  test::Shell shell(false);
  shell.fake.create_windows_on_build = {"main"};
  quorvel::testing::TempDir root("quorvel-startup");
  // A plain file in the place of a parent folder makes the creation fail with "Not a directory"
  // whatever the user's permissions are.
  std::ofstream(root.path() / "file") << "x";
  shell.fake.set_data_dir(root.path() / "file" / "data");
  quit_when_running(shell);
  std::ostringstream err;
  // Called directly, because start would replace the data folder with a working one. The code is
  // 0: the failure is reported and the start goes on.
  EXPECT_EQ(run_app(*shell.app, some_context, {}, err), 0);
  EXPECT_EQ(err.str(), "No se pudo crear la carpeta de datos " + (root.path() / "file" / "data").string() +
                           " (Not a directory); no se guardará nada\n");
}

TEST(Startup, TheInstalledHandlersAreTheShells) {
  test::Shell shell(false);
  shell.fake.create_windows_on_build = {"main", "quickadd"};
  // The checks run inside the loop, when the windows have been built and the handlers are
  // installed. The quit comes last, so that they finish first.
  shell.fake.post_to_main([&] {
    EXPECT_TRUE(shell.fake.window_event("quickadd", platform::WindowEventKind::CloseRequested));
    platform::Reply reply;
    shell.fake.call("main", "nope", {}, [&](platform::Reply r) { reply = r; });
    EXPECT_EQ(reply.body, "Command nope not found");
    shell.fake.tray_menu("quit");
  });
  EXPECT_EQ(start(shell, some_context).code, 0);
  EXPECT_TRUE(shell.fake.window("quickadd")) << "a close never destroys a window";
  EXPECT_EQ(shell.lines(), (std::vector<std::string>{"window quickadd hide null"}));
}

TEST(Startup, TheContextIsBuiltOnItsOwnThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  bool other_thread = false;
  const auto caller = pthread_self();
  const auto made = some_context();
  auto outcome = build_context_on_large_stack([&] {
    // Reads the attributes of the running thread, so the size is the one it really got and not
    // merely the one requested.
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    other_thread = !pthread_equal(caller, pthread_self());
    return made;
  });
  ASSERT_TRUE(outcome.ok());
  EXPECT_FALSE(outcome->failed);
  EXPECT_EQ(outcome->context, made);
  EXPECT_TRUE(other_thread);
  // At least, not exactly, because the system may round a stack size up.
  EXPECT_GE(stack, std::size_t{8 * 1024 * 1024});
}

TEST(Startup, FailuresEndWithTheirMessageAndCode101BeforeAnyWindow) {
  struct Case {
    const char* what;
    std::function<void(test::Shell&)> arrange;
    ContextFactory factory;
    std::size_t stack;
    std::string message_start;
  };
  // The return type is spelled out because a lambda that only throws would otherwise return void.
  const auto throwing = []() -> std::shared_ptr<const config::Context> { throw std::runtime_error("bad"); };
  // A stack of 2 to the power of 60 bytes is more than a process can map, so creating the thread
  // fails. The message still says 8MiB, as that text does not follow the size passed in.
  const std::vector<Case> cases = {
      {"context fails", [](test::Shell&) {}, throwing, kContextStackSize,
       "the generated context failed during its creation\n"},
      {"thread cannot start", [](test::Shell&) {}, some_context, std::size_t{1} << 60,
       "unable to create thread with 8MiB stack: "},
      {"build fails", [](test::Shell& s) { s.fake.set_build_error("no display"); }, some_context, kContextStackSize,
       "error while running the application: no display\n"},
      {"setup fails", [](test::Shell& s) { s.fake.set_tray_error("no menu"); }, some_context, kContextStackSize,
       "error while running the application: no menu\n"},
  };
  for (const auto& c : cases) {
    test::Shell shell(false);
    shell.fake.create_windows_on_build = {"main"};
    c.arrange(shell);
    const Started s = start(shell, c.factory, {}, c.stack);
    EXPECT_EQ(s.code, 101) << c.what;
    // Only the start is compared, because the thread case ends with the system's own reason, which
    // can vary.
    EXPECT_EQ(s.err.substr(0, c.message_start.size()), c.message_start) << c.what << ": " << s.err;
    EXPECT_TRUE(shell.lines().empty()) << c.what;
  }
}

}  // namespace
}  // namespace quorvel::desktop
