/*
 * Sends commands to the dispatcher through an in-memory platform and checks the reply each call
 * ends with. A test installs the dispatcher on a Shell, registers bodies with on, then sends a
 * command name with JSON text or bytes; the answer lands in a Call. Main-thread commands have
 * answered by the time the call returns, while tasks post their reply, so those tests must run the
 * main thread's queue before they look at it. Bodies have to be registered before the call that
 * needs them. Expected causes come mostly from the same value readers, so a change in a reader's
 * wording does not break the tables.
 */
#include "desktop/dispatcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "desktop/app.hpp"
#include "fixture.hpp"
#include "records/records_json.hpp"

namespace quorvel::desktop {
namespace {

using platform::CommandArgs;
using platform::Reply;

// What one command left behind. reply stays empty until the responder has run, which is how a test
// tells a task that is still pending from one that has answered.
struct Call {
  bool taken = false;
  std::optional<Reply> reply;
};

// Passes the text on unparsed, so a test can send malformed JSON as easily as a good object.
Call call(test::Shell& shell, const std::string& name, const std::string& json) {
  Call c;
  CommandArgs args;
  args.json = json;
  c.taken = shell.fake.call("main", name, std::move(args), [&c](Reply r) { c.reply = std::move(r); });
  return c;
}

// Counterpart of call for a payload that has no keys to look up. The expected replies do not
// depend on the three byte values.
Call call_bytes(test::Shell& shell, const std::string& name) {
  Call c;
  CommandArgs args;
  args.bytes_payload = true;
  args.bytes = {1, 2, 3};
  c.taken = shell.fake.call("main", name, std::move(args), [&c](Reply r) { c.reply = std::move(r); });
  return c;
}

// Waits for a task's reply to be posted to the main thread, then runs it there.
std::optional<Reply> task_reply(test::Shell& shell, Call& c) {
  // Gives up after 500 rounds with waits of up to 20 ms, about 10 seconds, so a reply that never
  // comes fails the test on an empty optional instead of hanging it. A call that has already been
  // answered skips the loop.
  for (int i = 0; i < 500 && !c.reply; ++i) {
    shell.fake.wait_posted(std::chrono::milliseconds(20));
    shell.fake.drain_posted();
  }
  return c.reply;
}

// Takes the text of an integer read that is bound to fail. error() is read without a check, so
// pass only a failed result.
std::string reader_message(Result<std::int64_t> r) { return r.error(); }

// The lists hold 22 main-thread names and 12 tasks, 34 together. A new command has to be added
// here by hand, because runs is asked only about the names written in this test.
TEST(Dispatcher, KnowsExactlyTheThirtyFourNamesAndWhereTheyRun) {
  const char* main_thread[] = {"update_reminders", "snooze_alarm", "dismiss_alarm", "stop_alarm_preview",
                               "preview_alarm_sound", "open_url", "show_main", "show_widget", "show_login",
                               "set_widget_collapsed", "show_quickadd", "hide_quickadd", "show_detail",
                               "hide_detail", "hide_login", "set_session_active", "cloud_secret_get",
                               "cloud_secret_set", "cloud_secret_delete", "mail_accounts", "mail_sync_now",
                               "mail_is_syncing"};
  const char* tasks[] = {"mail_save_account", "mail_remove_account", "mail_open_original", "mail_stats",
                         "mail_folders", "mail_messages", "mail_message", "mail_export_events",
                         "cloud_set_events", "mail_import_outlook", "drag_widget_tab", "snap_widget"};
  for (const char* name : main_thread) EXPECT_EQ(Dispatcher::runs(name), Runs::Main) << name;
  for (const char* name : tasks) EXPECT_EQ(Dispatcher::runs(name), Runs::Task) << name;
  // Near misses of real names: matching is exact and case sensitive, so another case, a trailing
  // space, a prefix, an extra letter or an empty string gives nullopt.
  for (const char* name : {"Show_main", "show_main ", "show", "", "show_mainx", "SNAP_WIDGET"}) {
    EXPECT_EQ(Dispatcher::runs(name), std::nullopt) << name;
  }
}

TEST(Dispatcher, UnknownNamesAreLeftToTheFrameworksAnswer) {
  test::Shell shell;
  shell.install_dispatcher();
  // With a body in place for show_main, the misspelled names cannot be failing merely for want of
  // one. The correct name at the end shows that the body can be reached.
  shell.app->dispatcher.on<cmd::ShowMain>([](App&, cmd::ShowMain) { return reply::null(); });
  for (const char* name : {"Show_main", "show_main ", "shoW_main", "nope"}) {
    const Call c = call(shell, name, "{}");
    EXPECT_FALSE(c.taken) << name;
    ASSERT_TRUE(c.reply) << name;
    // The name is echoed exactly as it was sent: for "show_main " the message has two spaces
    // before "not found".
    EXPECT_EQ(*c.reply, (Reply{false, std::string("Command ") + name + " not found"}));
  }
  const Call ok = call(shell, "show_main", "{}");
  EXPECT_TRUE(ok.taken);
  EXPECT_EQ(*ok.reply, (Reply{true, "null"}));
}

// Each case: command, arguments, the key that fails and its cause.
struct ArgCase {
  const char* command;
  const char* args;
  const char* key;
  // Owns its text, since it is put together at run time by missing or by a reader, unlike the
  // literals beside it.
  std::string cause;
};

// Builds the cause for an absent key: missing("open_url", "url") gives "command open_url missing
// required key url". The tests put the prefix with key and command in front of it.
std::string missing(const char* command, const char* key) {
  return std::string("command ") + command + " missing required key " + key;
}

TEST(Dispatcher, ArgumentErrorsNameTheKeyAndTheCommand) {
  const json::Value one = json::Value::object({{"x", 2.5}});
  // A call reports one failing key. In the row where tasks is an object, settings is 5 as well,
  // yet the expected error is the one for tasks, which is read first.
  const std::vector<ArgCase> cases = {
      {"update_reminders", R"({"settings":{}})", "tasks", missing("update_reminders", "tasks")},
      {"update_reminders", R"({"tasks":[]})", "settings", missing("update_reminders", "settings")},
      {"update_reminders", R"({"tasks":{},"settings":5})", "tasks",
       task_list_from_value(json::Value::object()).error()},
      {"update_reminders", R"({"tasks":[],"settings":null})", "settings",
       settings_from_arg(json::Value()).error()},
      {"update_reminders", R"({"tasks":[],"settings":{},"meetingsDone":[1]})", "meetingsDone",
       string_list_from_value(json::Value::array({1})).error()},
      {"snooze_alarm", R"({"minutes":5})", "id", missing("snooze_alarm", "id")},
      {"snooze_alarm", R"({"id":"m","minutes":2.5})", "minutes", reader_message(i64_from_value(json::Value(2.5)))},
      {"snooze_alarm", R"({"id":"m","minutes":"5"})", "minutes", reader_message(i64_from_value(json::Value("5")))},
      {"preview_alarm_sound", "{}", "name", missing("preview_alarm_sound", "name")},
      {"open_url", R"({"url":7})", "url", string_from_value(json::Value(7)).error()},
      {"show_login", R"({"message":true})", "message", string_from_value(json::Value(true)).error()},
      {"set_widget_collapsed", R"({"collapsed":"true"})", "collapsed",
       bool_from_value(json::Value("true")).error()},
      {"show_detail", "{}", "item", missing("show_detail", "item")},
      {"set_session_active", "{}", "active", missing("set_session_active", "active")},
      {"cloud_secret_get", "{}", "key", missing("cloud_secret_get", "key")},
      {"cloud_secret_set", R"({"key":"refresh-token"})", "value", missing("cloud_secret_set", "value")},
      {"cloud_secret_delete", R"({"key":1})", "key", string_from_value(json::Value(1)).error()},
  };
  for (const auto& c : cases) {
    test::Shell shell;
    shell.install_dispatcher();
    // Counting bodies are needed for just two of the commands. The others have none, and the
    // argument error is still their answer, because arguments are read before a missing body is
    // reported.
    std::atomic<int> ran = 0;
    shell.app->dispatcher.on<cmd::UpdateReminders>([&](App&, cmd::UpdateReminders) { ++ran; return reply::null(); });
    shell.app->dispatcher.on<cmd::SnoozeAlarm>([&](App&, cmd::SnoozeAlarm) { ++ran; return reply::null(); });
    const Call got = call(shell, c.command, c.args);
    EXPECT_TRUE(got.taken) << c.command;
    ASSERT_TRUE(got.reply) << c.command;
    // For open_url with url 7 this is "invalid args `url` for command `open_url`: " followed by
    // what string_from_value says about a number.
    EXPECT_EQ(got.reply->body,
              std::string("invalid args `") + c.key + "` for command `" + c.command + "`: " + c.cause)
        << c.command << " " << c.args;
    EXPECT_FALSE(got.reply->ok);
    EXPECT_EQ(ran, 0) << "the body must not run";
  }
}

// A syntax fault gives the bare parse error, without the "invalid args" prefix, because it belongs
// to the whole text and not to one key. In the second row the task's numeric id comes earlier, yet
// the fault in meetingsDone is the answer. The fourth row repeats the tasks key with a stray
// bracket, and the last one holds 1e999, which is beyond the range of a double.
TEST(Dispatcher, TextThatIsNotJsonOnlyInsideAListIsAnsweredWithTheParseErrorAndRunsNothing) {
  const std::string task = R"({"id":"1","title":"t","dueAt":"2026-03-05","status":"pending"})";
  // The lists are read after the object around them: a fault in one is still the call's only answer,
  // also when an argument before it fails, after it reads, or nobody reads it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"update_reminders", R"({"tasks":[)" + task + R"(,{"id":"2" "title":"t"}],"settings":{}})"},
      {"update_reminders", R"({"tasks":[{"id":7}],"settings":{},"meetingsDone":["a" "b"]})"},
      {"update_reminders", R"({"tasks":[)" + task + R"(],"settings":{},"later":[1,]})"},
      {"update_reminders", R"({"tasks":[)" + task + R"(],"settings":{},"tasks":[)" + task + "]]}"},
      {"snooze_alarm", R"({"id":"m","minutes":5,"other":["\x"]})"},
      {"cloud_set_events", R"({"events":[{"uid":"u","subject":"s","start":"2026-03-05T10:00","x":1e999}]})"},
  };
  for (const auto& [command, text] : cases) {
    test::Shell shell;
    shell.install_dispatcher();
    // Atomic because the body of cloud_set_events would run on a worker while this thread reads
    // the counter.
    std::atomic<int> ran = 0;
    shell.app->dispatcher.on<cmd::UpdateReminders>([&](App&, cmd::UpdateReminders) { ++ran; return reply::null(); });
    shell.app->dispatcher.on<cmd::SnoozeAlarm>([&](App&, cmd::SnoozeAlarm) { ++ran; return reply::null(); });
    shell.app->dispatcher.on<cmd::CloudSetEvents>([&](App&, cmd::CloudSetEvents) { ++ran; return reply::null(); });
    Call got = call(shell, command, text);
    // cloud_set_events is the task among these commands, so its reply has to be fetched from the
    // queue; the others already have theirs in got.
    const auto reply = Dispatcher::runs(command) == Runs::Task ? task_reply(shell, got) : got.reply;
    ASSERT_TRUE(reply) << text;
    // The expected text comes from parsing the whole input in one go, so a fault found late,
    // inside a nested list, must read the same as one found by a single full parse.
    EXPECT_EQ(*reply, (Reply{false, json::parse(text).error()})) << text;
    EXPECT_EQ(ran, 0) << "the body must not run: " << text;
  }
}

// Tasks word their argument errors just as main-thread commands do. accountId may be left out, as
// the mail_messages call further down does, but a value of the wrong type is an error and not
// treated as absent. The messageId row shows that a similar key does not stand in for id.
TEST(Dispatcher, TaskArgumentErrorsAreAnsweredFromTheTask) {
  const std::vector<ArgCase> cases = {
      {"mail_save_account", "{}", "account", missing("mail_save_account", "account")},
      {"mail_remove_account", R"({"id":5})", "id", string_from_value(json::Value(5)).error()},
      {"mail_open_original", "{}", "id", missing("mail_open_original", "id")},
      {"mail_messages", R"({"limit":20.5})", "limit", reader_message(i64_from_value(json::Value(20.5)))},
      {"mail_messages", R"({"accountId":1})", "accountId", string_from_value(json::Value(1)).error()},
      {"mail_message", R"({"messageId":"x"})", "id", missing("mail_message", "id")},
      {"cloud_set_events", "{}", "events", missing("cloud_set_events", "events")},
  };
  for (const auto& c : cases) {
    test::Shell shell;
    shell.install_dispatcher();
    Call got = call(shell, c.command, c.args);
    // Bad arguments still count as taken. The calls in these tests that come back untaken are
    // those with an unknown name and a main-thread command without a body.
    EXPECT_TRUE(got.taken);
    const auto reply = task_reply(shell, got);
    ASSERT_TRUE(reply) << c.command;
    EXPECT_EQ(*reply, (Reply{false, std::string("invalid args `") + c.key + "` for command `" + c.command +
                                        "`: " + c.cause}));
  }
}

// Reading the first argument is what fails on a bytes payload, so the error names url.
// dismiss_alarm has no argument to read, and its body runs whatever the payload is.
TEST(Dispatcher, ABytesPayloadFailsTheFirstArgumentButNotACommandWithoutArguments) {
  test::Shell shell;
  shell.install_dispatcher();
  shell.app->dispatcher.on<cmd::DismissAlarm>([](App&, cmd::DismissAlarm) { return reply::null(); });
  const Call url = call_bytes(shell, "open_url");
  EXPECT_EQ(*url.reply, (Reply{false,
                               "invalid args `url` for command `open_url`: command open_url expected a value for key "
                               "url but the IPC call used a bytes payload"}));
  const Call dismiss = call_bytes(shell, "dismiss_alarm");
  EXPECT_EQ(*dismiss.reply, (Reply{true, "null"}));
}

TEST(Dispatcher, OptionalArgumentsMissingOrNullAreNoneAndExtraKeysAreIgnored) {
  test::Shell shell;
  shell.install_dispatcher();
  std::vector<std::optional<std::string>> messages;
  shell.app->dispatcher.on<cmd::ShowLogin>([&](App&, cmd::ShowLogin a) {
    messages.push_back(a.message);
    return reply::null();
  });
  // Filled at the start, so the nullopt expected below can only come from the body having run and
  // assigned it.
  std::optional<std::vector<std::string>> done = std::vector<std::string>{"x"};
  json::Value item;
  shell.app->dispatcher.on<cmd::UpdateReminders>([&](App&, cmd::UpdateReminders a) {
    done = a.meetingsDone;
    return reply::null();
  });
  shell.app->dispatcher.on<cmd::ShowDetail>([&](App&, cmd::ShowDetail a) {
    item = a.item;
    return reply::null();
  });
  EXPECT_EQ(call(shell, "show_login", "{}").reply->body, "null");
  EXPECT_EQ(call(shell, "show_login", R"({"message":null,"stray":1})").reply->body, "null");
  EXPECT_EQ(call(shell, "show_login", R"({"message":"hola"})").reply->body, "null");
  EXPECT_EQ(messages, (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt, "hola"}));

  EXPECT_TRUE(call(shell, "update_reminders", R"({"tasks":[],"settings":{},"meetingsDone":null})").reply->ok);
  EXPECT_EQ(done, std::nullopt);
  // Null is a valid value for the required item. An absent key is the error, as the show_detail
  // row in the argument table shows.
  EXPECT_TRUE(call(shell, "show_detail", R"({"item":null})").reply->ok);
  EXPECT_TRUE(item.is_null());
  EXPECT_TRUE(call(shell, "show_detail", R"({"item":{"a":[1]}})").reply->ok);
  // The list inside item must arrive too, although lists are read after the object that holds
  // them.
  EXPECT_EQ(item, json::Value::object({{"a", json::Value::array({1})}}));
}

TEST(Dispatcher, ACommandWithoutABodyIsAnsweredAsUnknownOnceItsArgumentsRead) {
  test::Shell shell;
  shell.install_dispatcher();
  // For a main-thread command the missing body is known before the call returns, so it is reported
  // as not taken, like an unknown name. A task has been accepted by then: taken is true, and the
  // same message follows through the queue.
  const Call main_thread = call(shell, "snooze_alarm", R"({"id":"m","minutes":5})");
  EXPECT_FALSE(main_thread.taken);
  EXPECT_EQ(*main_thread.reply, (Reply{false, "Command snooze_alarm not found"}));
  Call task = call(shell, "mail_stats", "{}");
  EXPECT_TRUE(task.taken);
  EXPECT_EQ(task_reply(shell, task), (Reply{false, "Command mail_stats not found"}));
}

TEST(Dispatcher, BodyValuesAndErrorsBecomeTheReply) {
  test::Shell shell;
  shell.install_dispatcher();
  // A text reply is encoded as JSON, so top arrives with its quotes as "\"top\"". The error bodies
  // below are plain text and get no quotes.
  shell.app->dispatcher.on<cmd::SetWidgetCollapsed>(
      [](App&, cmd::SetWidgetCollapsed a) { return reply::text(a.collapsed ? "top" : ""); });
  shell.app->dispatcher.on<cmd::CloudSecretGet>(
      [](App&, cmd::CloudSecretGet) -> Outcome { return make_error("Clave no permitida"); });
  // A lambda that only throws would have void deduced as its return type, so Outcome is spelled
  // out. The exception's what() becomes the error text.
  shell.app->dispatcher.on<cmd::ShowMain>([](App&, cmd::ShowMain) -> Outcome { throw std::runtime_error("boom"); });
  EXPECT_EQ(*call(shell, "set_widget_collapsed", R"({"collapsed":true})").reply, (Reply{true, "\"top\""}));
  EXPECT_EQ(*call(shell, "cloud_secret_get", R"({"key":"x"})").reply, (Reply{false, "Clave no permitida"}));
  EXPECT_EQ(*call(shell, "show_main", "{}").reply, (Reply{false, "boom"}));
}

TEST(Dispatcher, TasksRunOnTheWorkersAndReplyThroughTheMainThread) {
  test::Shell shell;
  shell.install_dispatcher();
  const auto main_id = std::this_thread::get_id();
  std::atomic<bool> on_worker = false;
  std::optional<std::int64_t> limit;
  shell.app->dispatcher.on<cmd::MailMessages>([&](App&, cmd::MailMessages a) {
    // Compared inside the body, since that is the only place where the running thread can be
    // identified.
    on_worker = std::this_thread::get_id() != main_id;
    limit = a.limit;
    return reply::json(json::Value::array({"a"}));
  });
  Call c = call(shell, "mail_messages", R"({"limit":20})");
  EXPECT_TRUE(c.taken);
  // Nothing is answered before the main thread runs what the task posted.
  ASSERT_TRUE(shell.fake.wait_posted(std::chrono::seconds(10)));
  EXPECT_FALSE(c.reply);
  shell.fake.drain_posted();
  EXPECT_EQ(c.reply, (Reply{true, "[\"a\"]"}));
  // Safe to read together with limit at this point: the reply is posted after the body has
  // returned, and draining it comes after both writes. Reading limit before the drain would race
  // with the worker.
  EXPECT_TRUE(on_worker);
  EXPECT_EQ(limit, 20);
}

TEST(Dispatcher, ATaskThatThrowsStillAnswersAndOthersGoOn) {
  test::Shell shell;
  shell.install_dispatcher();
  // An int is not a std::exception and has no what(), so the reply falls back to the fixed text
  // "internal error".
  shell.app->dispatcher.on<cmd::MailFolders>([](App&, cmd::MailFolders) -> Outcome { throw 42; });
  shell.app->dispatcher.on<cmd::SnapWidget>([](App&, cmd::SnapWidget) { return reply::text(""); });
  Call failing = call(shell, "mail_folders", "{}");
  EXPECT_EQ(task_reply(shell, failing), (Reply{false, "internal error"}));
  // A second task that still answers shows that the throw did not stop the workers.
  Call next = call(shell, "snap_widget", "{}");
  EXPECT_EQ(task_reply(shell, next), (Reply{true, "\"\""}));
}

// Destroying the application waits for a running task while everything the task may call is still
// there. The steps' guard releases the task when the steps go; so does a helper thread after a
// while, which is all a correct order ever needs.
TEST(Dispatcher, ARunningTaskOutlivesNothingItCalls) {
  test::Shell shell;
  shell.install_dispatcher();
  // Flags shared by the task, the guard and the helper thread, all under mutex. started means the
  // body is running, released lets it return, and steps_gone records that the steps were
  // destroyed.
  struct Release {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false, released = false, steps_gone = false;
    // The pointer to member lets one function lock, set and wake for each of the three flags. It
    // wakes all waiters because the task and the helper can both be waiting for released.
    void set(bool Release::*flag) {
      std::lock_guard lock(mutex);
      this->*flag = true;
      changed.notify_all();
    }
  };
  auto release = std::make_shared<Release>();
  struct StepsGuard {
    std::shared_ptr<Release> release;
    ~StepsGuard() {
      if (!release) return;
      // steps_gone has to be set before released. The other way round, the task could wake between
      // the two and report that the steps were still there.
      release->set(&Release::steps_gone);
      release->set(&Release::released);
    }
  };
  auto guard = std::make_shared<StepsGuard>();
  guard->release = release;
  shell.app->steps.refresh_meetings = [guard](App&) {};
  // Leaves the copy inside refresh_meetings as the last owner, so the guard's destructor runs
  // exactly when that step is destroyed.
  guard.reset();
  std::atomic<bool> steps_there = false;
  shell.app->dispatcher.on<cmd::SnapWidget>([&](App& app, cmd::SnapWidget) {
    release->set(&Release::started);
    std::unique_lock lock(release->mutex);
    release->changed.wait(lock, [&] { return release->released; });
    // steps_gone is tested first, so app.steps is not touched once it has been destroyed.
    steps_there = !release->steps_gone && static_cast<bool>(app.steps.refresh_meetings);
    return reply::text("");
  });
  Call pending = call(shell, "snap_widget", "{}");
  EXPECT_TRUE(pending.taken);
  {
    // The application may be destroyed only after the body has started. Without this wait the
    // reset could come before the task runs, and the test would prove nothing.
    std::unique_lock lock(release->mutex);
    release->changed.wait(lock, [&] { return release->started; });
  }
  std::thread helper([release] {
    std::unique_lock lock(release->mutex);
    // With the right order of destruction the reset below waits for the task while the steps still
    // exist, so nobody releases it and this wait runs its full 200 ms. With the wrong order the
    // guard releases the task early and steps_gone is already set.
    release->changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return release->released; });
    // set locks the same mutex, which is not recursive, so the lock has to be given up first.
    lock.unlock();
    release->set(&Release::released);
  });
  // Blocks until the task has finished, so the helper must already be running here; nothing after
  // this line could release the task.
  shell.app.reset();
  helper.join();
  EXPECT_TRUE(steps_there);
}

}  // namespace
}  // namespace quorvel::desktop
