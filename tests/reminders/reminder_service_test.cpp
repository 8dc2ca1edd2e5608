// The reminders on the in-memory desktop: the tick, the commands and the meeting list against a real
// mail.db, with the clock set by the test and TZ fixed to Europe/Madrid.
#include <gtest/gtest.h>

#include "desktop/app.hpp"
#include "desktop/reminders/alarm_sound.hpp"
#include "desktop/meetings/meeting_alarms.hpp"
#include "desktop/meetings/meetings_service.hpp"
#include "desktop/reminders/reminder_commands.hpp"
#include "mail/store/mail_db.hpp"
#include "platform/fake/fake_platform.hpp"
#include "records/records_json.hpp"
#include "../support/temp_dir.hpp"

namespace quorvel::reminders {

using namespace datetime;
namespace {

namespace fs = std::filesystem;
using platform::fake::FakePlatform;

// Fixture for the reminder tests: each test gets its own data folder, fake platform and App, with
// the session on and the clock at 09:00 on Thursday 2026-03-05. Tests change the state, run
// reminder_tick or a command, and read back what the fake recorded. Time moves only when a test
// sets it.
class ReminderServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.set_data_dir(dir_);
    // An alarm sleeps 300 ms. If those sleeps moved the clock, instants computed from now_ms, such
    // as the end of a snooze, would no longer match exactly.
    fake_.set_advance_clock_on_sleep(false);
    fake_.add_window("alarm");
    // Commands sent through the fake go through the app's real dispatcher, so the tests cover
    // argument parsing and replies too.
    fake_.set_command_handler([this](platform::CommandCall c) { return app_.dispatcher.invoke(app_, std::move(c)); });
    install_reminders(app_, steps_);
    app_.reminder.with([](desktop::ReminderState& s) { s.session_active = true; });
    set_now("2026-03-05T09:00");
  }
  // The sound slot is reached without an App and is shared by the whole process, so a sound left
  // in it would carry over into the next test.
  void TearDown() override { stop_sound(); }

  // Sets the local wall clock. The text must parse, since the result is dereferenced unchecked;
  // extra_ms adds what the text leaves out.
  void set_now(const char* local, std::int64_t extra_ms = 0) {
    fake_.set_local_now(platform::LocalTime{std::chrono::milliseconds{*parse_date_time(local) + extra_ms}});
  }

  // Sends a command as the main window and returns its reply. The callback writes into a local
  // variable, so the answer must arrive before this returns; without one the caller sees the
  // failed "no reply" set at the start.
  platform::Reply call(const std::string& name, const std::string& json) {
    platform::Reply reply{false, "no reply"};
    fake_.call("main", name, platform::CommandArgs{json, false, {}}, [&](platform::Reply r) { reply = std::move(r); });
    return reply;
  }

  // Comparing rfind(prefix, 0) with 0 accepts a match at the start of the line only, so a prefix
  // found further along does not count.
  std::vector<std::string> lines_starting(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : fake_.lines())
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }

  void with_state(const std::function<void(desktop::ReminderState&)>& change) { app_.reminder.with(change); }

  quorvel::testing::TempDir temp_{"quorvel-reminders"};
  const fs::path dir_ = temp_.path();
  FakePlatform fake_;
  // Built from fake_, so it must be declared after it: members are constructed in this order and
  // destroyed in reverse.
  desktop::App app_{fake_};
  int exports_ = 0;
  // The first step is the Outlook export, replaced here by a counter. The second is left empty,
  // which reminder_cycle accepts.
  ReminderLoopSteps steps_{[this](desktop::App&) { ++exports_; }, {}};
};

// Due four days before the fixture's date and without an interval of its own, so it is told at
// once and then falls under the 120 minute resend rule.
TaskDto overdue_task(std::string id) {
  TaskDto t;
  t.id = id;
  t.title = "Informe " + id;
  t.dueAt = "2026-03-01";
  t.status = "pending";
  return t;
}

// The fields are positional: id, subject, start, location, link, category and account. Two
// meetings built from the same arguments compare equal and give the same JSON.
MeetingDto meeting(std::string id, std::string start, std::string subject = "Comité") {
  return MeetingDto{std::move(id), std::move(subject), std::move(start), "Sala", "", "", ""};
}

TEST_F(ReminderServiceTest, WithoutASessionTheTickDoesNothing) {
  // Both the overdue task and the meeting starting right now would fire with a session, so the
  // flag alone explains the silence.
  with_state([](auto& s) {
    s.session_active = false;
    s.tasks = {overdue_task("a")};
    s.imported_meetings = {meeting("m", "2026-03-05T09:00")};
  });
  const auto report = reminder_tick(app_);
  EXPECT_TRUE(report.notifications.empty() && report.alarms.empty());
  EXPECT_TRUE(fake_.lines().empty());
  // Nothing may be marked as told while there is no session, or these reminders would be held back
  // once one begins.
  with_state([](auto& s) { EXPECT_TRUE(s.notified.empty() && s.alarm_until.empty()); });
}

TEST_F(ReminderServiceTest, TaskNotificationsCarryTheSoundSetting) {
  const struct {
    const char* setting;
    std::optional<std::string> sound;
  } cases[] = {{"", "Default"}, {"none", std::nullopt}, {"Reminder", "Reminder"}};
  for (const auto& c : cases) {
    with_state([&](auto& s) {
      s.tasks = {overdue_task("a"), overdue_task("b")};
      s.settings.notificationSound = c.setting;
      // The clock stands still between cases, so without clearing the keys the second case would
      // fall inside the 120 minutes of the first and show nothing.
      s.notified.clear();
    });
    // The fake keeps the notifications of every case, so each case looks only at those added after
    // this count.
    const auto before = fake_.notifications().size();
    reminder_tick(app_);
    const auto shown = fake_.notifications();
    ASSERT_EQ(shown.size(), before + 2) << c.setting;
    EXPECT_EQ(shown[before], (platform::Notification{"Tarea vencida", "Informe a sigue pendiente (era 01/03)", c.sound}));
    EXPECT_EQ(shown[before + 1].body, "Informe b sigue pendiente (era 01/03)");
  }
}

TEST_F(ReminderServiceTest, AFailedNotificationKeepsItsKeyAndTheNextIsShown) {
  with_state([](auto& s) { s.tasks = {overdue_task("a")}; });
  // The first tick fails to show the notification but still records its key. The second tick
  // works, yet finds the key fresh and stays quiet, so a broken notification service is not
  // retried on every tick.
  fake_.set_notify_error("no daemon");
  reminder_tick(app_);
  fake_.set_notify_error(std::nullopt);
  reminder_tick(app_);
  EXPECT_TRUE(fake_.notifications().empty()) << "the reminder waits for its next interval";
  with_state([](auto& s) { EXPECT_TRUE(s.notified.contains("task:a:2026-03-01:120")); });
}

TEST_F(ReminderServiceTest, OutsideWorkHoursTasksWaitButMeetingsRing) {
  set_now("2026-03-07T09:55");  // a Saturday
  // The meeting at 10:00 with a 10 minute alert is due from 09:50, so at 09:55 it rings. The work
  // hours filter holds back the task only.
  with_state([](auto& s) {
    s.settings.notifyInWorkHoursOnly = true;
    s.settings.workDays = {1, 2, 3, 4, 5};
    s.settings.meetingAlertMinutes = 10;
    s.tasks = {overdue_task("a")};
    s.imported_meetings = {meeting("m", "2026-03-07T10:00")};
  });
  const auto report = reminder_tick(app_);
  EXPECT_TRUE(report.notifications.empty());
  ASSERT_EQ(report.alarms.size(), 1u);
}

TEST_F(ReminderServiceTest, AnAlarmBringsTheWindowForwardThenEmitsAndRings) {
  // With a 5 minute alert m1, at 09:05, becomes due exactly at 09:00, so the lower bound is
  // inclusive. It also rings before m2, which starts earlier: alarms follow the order of the list.
  with_state([](auto& s) {
    s.settings.meetingAlertMinutes = 5;
    s.settings.alarmSound = "Alarm 02";
    s.imported_meetings = {meeting("m1", "2026-03-05T09:05"), meeting("m2", "2026-03-05T09:02", "Otra")};
  });
  reminder_tick(app_);
  const auto lines = fake_.lines();
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[0].rfind("window alarm center", 0), 0u);
  EXPECT_EQ(lines[1].rfind("window alarm show", 0), 0u);
  EXPECT_EQ(lines[2].rfind("window alarm unminimize", 0), 0u);
  EXPECT_EQ(lines[3].rfind("window alarm set_always_on_top", 0), 0u);
  EXPECT_EQ(lines[4].rfind("window alarm set_focus", 0), 0u);
  EXPECT_EQ(lines[5], "event alarm:show " + meeting_to_json(meeting("m1", "2026-03-05T09:05")));
  EXPECT_EQ(lines[6].rfind("spawn ", 0), 0u);
  EXPECT_NE(lines[6].find("Alarm02.wav"), std::string::npos);
  EXPECT_EQ(lines[12], "event alarm:show " + meeting_to_json(meeting("m2", "2026-03-05T09:02", "Otra")));
  EXPECT_EQ(fake_.sleeps(), (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(300), std::chrono::milliseconds(300)}));
  // The second sound stopped the first.
  EXPECT_EQ(fake_.killed(), std::vector<std::string>{"/bin/sh"});
  // A meeting that has rung holds the marker kRang, where a snoozed one holds the instant at which
  // it may ring again.
  with_state([](auto& s) { EXPECT_EQ(s.alarm_until.at("m1"), meetings::kRang); });

  fake_.clear_lines();
  reminder_tick(app_);
  EXPECT_TRUE(fake_.lines().empty()) << "a meeting rings once";
}

TEST_F(ReminderServiceTest, WithoutAnAlarmWindowOnlyTheEventAndTheSoundFollow) {
  fake_.remove_window("alarm");
  // A meeting that starts at this very minute still rings, and the untouched sound setting plays
  // Alarm01.wav.
  with_state([](auto& s) { s.imported_meetings = {meeting("m", "2026-03-05T09:00")}; });
  reminder_tick(app_);
  const auto lines = fake_.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("event alarm:show ", 0), 0u);
  EXPECT_EQ(lines[1].rfind("spawn ", 0), 0u);
  EXPECT_NE(lines[1].find("Alarm01.wav"), std::string::npos);
}

TEST_F(ReminderServiceTest, SnoozeReArmsAndDismissSilences) {
  // The alert window opens at 08:55, so the meeting rings on the first tick at 09:00.
  with_state([](auto& s) {
    s.settings.meetingAlertMinutes = 15;
    s.imported_meetings = {meeting("m", "2026-03-05T09:10")};
  });
  ASSERT_EQ(reminder_tick(app_).alarms.size(), 1u);
  ASSERT_TRUE(sound_slot().holds_sound());

  // Taken before the snooze, which must end at t + 5 × 60,000 ms, that is 09:05.
  const std::int64_t t = fake_.now_ms();
  EXPECT_EQ(call("snooze_alarm", R"({"id":"m","minutes":5})"), (platform::Reply{true, "null"}));
  EXPECT_FALSE(sound_slot().holds_sound());
  EXPECT_EQ(fake_.killed().size(), 1u);
  with_state([&](auto& s) { EXPECT_EQ(s.alarm_until.at("m"), t + 300'000); });
  EXPECT_EQ(lines_starting("window alarm hide").size(), 1u);

  // One second before the end of the snooze nothing rings; at exactly 09:05 it does, so the bound
  // is inclusive.
  set_now("2026-03-05T09:04:59");
  EXPECT_TRUE(reminder_tick(app_).alarms.empty());
  set_now("2026-03-05T09:05");
  ASSERT_EQ(reminder_tick(app_).alarms.size(), 1u);

  // Dismissing takes no id. It stops the sound and hides the window, and the meeting stays silent
  // although 09:09 is still before its start.
  EXPECT_EQ(call("dismiss_alarm", "{}"), (platform::Reply{true, "null"}));
  EXPECT_FALSE(sound_slot().holds_sound());
  EXPECT_EQ(lines_starting("window alarm hide").size(), 2u);
  set_now("2026-03-05T09:09");
  EXPECT_TRUE(reminder_tick(app_).alarms.empty()) << "dismissed stays silent";

  // A snooze lasts at least one minute: 0 and -3 are raised to 1, giving now + 60,000 ms. The id
  // need not belong to a known meeting.
  for (const char* minutes : {"0", "-3", "1"}) {
    call("snooze_alarm", std::string(R"({"id":"new","minutes":)") + minutes + "}");
    with_state([&](auto& s) { EXPECT_EQ(s.alarm_until.at("new"), fake_.now_ms() + 60'000) << minutes; });
  }
}

// A restart: a second app on the same data folder, at a local time of the test's choice.
struct Restarted {
  // Every start gets the same task and meetings anew, so a difference between two starts comes
  // from the clock and from what the data folder kept. With a 15 minute alert both meetings are
  // already due at 09:00.
  Restarted(const fs::path& dir, const char* local) {
    fake.set_data_dir(dir);
    fake.set_advance_clock_on_sleep(false);
    fake.add_window("alarm");
    // The handler keeps this, so the object must stay where it was built.
    fake.set_command_handler([this](platform::CommandCall c) { return app.dispatcher.invoke(app, std::move(c)); });
    fake.set_local_now(platform::LocalTime{std::chrono::milliseconds{*parse_date_time(local)}});
    install_reminders(app, ReminderLoopSteps{});
    app.reminder.with([](desktop::ReminderState& s) {
      s.session_active = true;
      s.settings.meetingAlertMinutes = 15;
      s.tasks = {overdue_task("a")};
      s.imported_meetings = {meeting("rung", "2026-03-05T09:10"), meeting("snoozed", "2026-03-05T09:12")};
    });
  }
  // Sends the command as the alarm window and drops the reply; the tests judge it by what the next
  // start does.
  void call(const std::string& name, const std::string& json) {
    fake.call("alarm", name, platform::CommandArgs{json, false, {}}, [](platform::Reply) {});
  }
  // Declared before app, which is built from it and must be destroyed first.
  FakePlatform fake;
  desktop::App app{fake};
};

TEST_F(ReminderServiceTest, ARestartRemembersWhatWasToldDismissedAndSnoozed) {
  {
    // The block ends this app before the next one starts on the same folder, as a real restart
    // would.
    Restarted first(dir_, "2026-03-05T09:00");
    const auto told = reminder_tick(first.app);
    EXPECT_EQ(told.notifications.size(), 1u);
    ASSERT_EQ(told.alarms.size(), 2u);
    first.call("dismiss_alarm", "{}");
    first.call("snooze_alarm", R"({"id":"snoozed","minutes":5})");
    // The sound slot outlives this app, whose fake platform started the sound, so it is emptied
    // while that fake still exists.
    stop_sound();
  }
  {
    Restarted second(dir_, "2026-03-05T09:04");
    const auto after = reminder_tick(second.app);
    EXPECT_TRUE(after.notifications.empty()) << "told within its two hours";
    EXPECT_TRUE(after.alarms.empty()) << "dismissed, and snoozed until 09:05";
  }
  Restarted third(dir_, "2026-03-05T09:05");
  // The snooze began at 09:00 for 5 minutes, so at 09:05 only that meeting rings. The dismissed
  // one stays silent, though its alert window is still open.
  const auto rings = reminder_tick(third.app);
  ASSERT_EQ(rings.alarms.size(), 1u);
  EXPECT_EQ(rings.alarms[0].id, "snoozed");
  stop_sound();

  // Two hours after it was told, the overdue task is told again.
  Restarted later(dir_, "2026-03-05T11:00");
  // 09:00 plus the default 120 minutes is exactly 11:00. The silent start at 09:04 did not push
  // that instant back.
  EXPECT_EQ(reminder_tick(later.app).notifications.size(), 1u);
}

TEST_F(ReminderServiceTest, PreviewAndStopShareTheSoundSlot) {
  with_state([](auto& s) { s.imported_meetings = {meeting("m", "2026-03-05T09:00")}; });
  reminder_tick(app_);
  ASSERT_TRUE(sound_slot().holds_sound());
  EXPECT_EQ(call("preview_alarm_sound", R"({"name":"Ring03"})"), (platform::Reply{true, "null"}));
  EXPECT_EQ(fake_.killed().size(), 1u) << "the preview stopped the alarm";
  const auto spawns = fake_.spawned();
  ASSERT_EQ(spawns.size(), 2u);
  // Argument 5 is the number of plays and argument 6 the sound file, so a preview plays once.
  EXPECT_EQ(spawns[1][5], "1");
  EXPECT_NE(spawns[1][6].find("Ring03.wav"), std::string::npos);

  EXPECT_EQ(call("stop_alarm_preview", "{}"), (platform::Reply{true, "null"}));
  EXPECT_EQ(fake_.killed().size(), 2u);
  // Stopping with an empty slot still answers ok and kills nothing, so the window may send it at
  // any time.
  EXPECT_EQ(call("stop_alarm_preview", "{}"), (platform::Reply{true, "null"}));
  EXPECT_EQ(fake_.killed().size(), 2u) << "nothing left to stop";
  // A preview without a name is refused.
  EXPECT_FALSE(call("preview_alarm_sound", "{}").ok);
}

TEST_F(ReminderServiceTest, UpdateRemindersReplacesTheListsAndStartsExports) {
  // Threads wait in a queue until run_queued_threads runs them and returns how many there were, so
  // exports can be counted without racing a real thread.
  fake_.set_queue_threads(true);
  const std::string settings_on = R"({"outlookEnabled":true})";
  const std::string task = R"({"id":"t","title":"T","dueAt":"2026-03-05","status":"pending"})";
  // The task is sent twice here and once in the next call, so a size of 1 afterwards shows that
  // the list is replaced and not merged. Settings and finished meetings missing from the second
  // call likewise return to their defaults.
  ASSERT_TRUE(call("update_reminders", R"({"tasks":[)" + task + "," + task + R"(],"settings":)" + settings_on +
                                           R"(,"meetingsDone":["outlook:x:2026-03-05"]})")
                  .ok);
  EXPECT_EQ(fake_.run_queued_threads(), 1) << "the first call always starts an export";
  EXPECT_EQ(exports_, 1);
  ASSERT_TRUE(call("update_reminders", R"({"tasks":[)" + task + R"(],"settings":{}})").ok);
  with_state([](auto& s) {
    EXPECT_EQ(s.tasks.size(), 1u);
    EXPECT_FALSE(s.settings.outlookEnabled);
    EXPECT_TRUE(s.meetings_done.empty());
  });
  EXPECT_EQ(fake_.run_queued_threads(), 0) << "no export while Outlook is off";
  EXPECT_EQ(lines_starting("event meetings:update").size(), 2u);

  const std::int64_t stamp = fake_.now_ms();
  // The counting export step records no time, so the instant of the last export is set by hand.
  with_state([&](auto& s) { s.last_outlook_export = stamp; });
  fake_.set_now_ms(stamp + 10'000);
  call("update_reminders", R"({"tasks":[],"settings":)" + settings_on + "}");
  EXPECT_EQ(fake_.run_queued_threads(), 0) << "10 s after the last export";
  fake_.set_now_ms(stamp + 30'001);
  call("update_reminders", R"({"tasks":[],"settings":)" + settings_on + "}");
  EXPECT_EQ(fake_.run_queued_threads(), 1) << "more than 30 s after the last export";
}

TEST_F(ReminderServiceTest, TheLoopExportsEveryFifteenthCycleWhenOutlookIsOn) {
  with_state([](auto& s) { s.settings.outlookEnabled = true; });
  // The cycle number is passed in, so 31 cycles run without waiting for the loop.
  for (int cycle = 0; cycle < 31; ++cycle) reminder_cycle(app_, steps_, cycle);
  EXPECT_EQ(exports_, 3);  // cycles 0, 15 and 30
  with_state([](auto& s) { s.settings.outlookEnabled = false; });
  // Cycle 45 is a multiple of 15 and would export, so only the setting holds it back.
  reminder_cycle(app_, steps_, 45);
  EXPECT_EQ(exports_, 3);
}

TEST_F(ReminderServiceTest, AStepThatRunsOutOfMemoryEndsOnlyItself) {
  with_state([](auto& s) {
    s.settings.outlookEnabled = true;
    s.tasks = {overdue_task("a")};
  });
  // Cycle 0 is one on which the export is due, so the failing export is reached. Neither exception
  // may leave the cycle or keep the tick from running.
  const ReminderLoopSteps failing{[](desktop::App&) { throw std::bad_alloc(); },
                                  [](desktop::App&) { throw std::bad_alloc(); }};
  EXPECT_NO_THROW(reminder_cycle(app_, failing, 0));
  EXPECT_EQ(fake_.notifications().size(), 1u) << "the tick still ran";
}

// The address is always the id plus a domain, so an id that already looks like an address gets a
// second one, as the expected account of c1 below shows.
MailAccount account(std::string id, bool enabled = true) {
  MailAccount a;
  a.id = id;
  a.email = id + "@example.org";
  a.host = "imap.example.org";
  a.port = 993;
  a.username = id;
  a.category = "Trabajo";
  a.enabled = enabled;
  return a;
}

// All invitations share one subject, so subject and start together decide whether one matches an
// imported meeting.
MailEvent invite(std::string uid, std::string account_id, std::string start) {
  MailEvent e;
  e.uid = std::move(uid);
  e.accountId = std::move(account_id);
  e.subject = "Planificación";
  e.start = std::move(start);
  return e;
}

TEST_F(ReminderServiceTest, MeetingListFromARealMailDatabase) {
  {
    // The block closes this connection before the app opens the same database, and before the file
    // is removed further down.
    auto db = mail::open_mail_db(dir_);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(mail::upsert_event(*db, invite("u1", "acc", "2026-03-05T09:00")).ok());
    ASSERT_TRUE(mail::upsert_event(*db, invite("u2", "acc", "2026-03-06T09:00")).ok());
    ASSERT_TRUE(db->exec("INSERT INTO responses VALUES ('u2', 'acc', 'DECLINED', '2026-03-01T10:00')").ok());
  }
  app_.mail.with([](desktop::MailState& s) {
    s.accounts = {account("acc")};
    // The cloud copy of u1 has the same uid as the stored event but starts at 18:00 instead of
    // 09:00, so the start tells which copy was used.
    s.cloud_events = {invite("u1", "cloud:me@example.org", "2026-03-05T18:00"),
                      invite("c1", "cloud:me@example.org", "2026-03-07T12:00")};
    s.cloud_accounts = {account("cloud:me@example.org")};
  });
  with_state([](auto& s) {
    s.imported_meetings = {meeting("i1", "2026-03-05T09:00", "Planificación")};
    s.outlook_meetings = {meeting("o1", "2026-03-08T09:00")};
  });

  meetings::refresh_meetings(app_);
  const auto updates = lines_starting("event meetings:update ");
  ASSERT_EQ(updates.size(), 1u);
  // The id joins the uid and the digits of the start, 2026-03-07T12:00 becoming 202603071200.
  // Category and account come from the mail account.
  const MeetingDto c1{"mail:c1|202603071200", "Planificación", "2026-03-07T12:00", "", "", "Trabajo", "cloud:me@example.org@example.org"};
  // The stored u1 gives way to i1, which has the same subject and start; u2 was declined; the
  // cloud copy of u1 is shadowed by the stored one.
  EXPECT_EQ(updates[0], "event meetings:update " + meeting_list_to_json({meeting("i1", "2026-03-05T09:00", "Planificación"), c1}));

  // The computation is cached for the day; a new day recomputes.
  fs::remove(dir_ / "mail.db");
  // These are the stored u1 and c1. The match with i1 is resolved only in the full list, so u1
  // still counts here.
  EXPECT_EQ(meetings::mail_meetings(app_)->size(), 2u);
  set_now("2026-03-06T00:00");
  // Without the stored events the cloud copy of u1 is no longer shadowed.
  const auto cloud_only = meetings::mail_meetings(app_)->to_list();
  ASSERT_EQ(cloud_only.size(), 2u);
  // The 18:00 in the id proves that this is the cloud copy. It is listed although its day has just
  // passed.
  EXPECT_EQ(cloud_only[0].id, "mail:u1|202603051800");
  EXPECT_EQ(cloud_only[1], c1);
}

TEST_F(ReminderServiceTest, AnUnopenableDatabaseLeavesTheCloudMeetings) {
  // Without a data folder there is no database to open.
  fake_.set_data_dir(std::nullopt);
  app_.mail.with([](desktop::MailState& s) {
    s.cloud_events = {invite("c1", "cloud:me", "2026-03-07T12:00")};
    s.cloud_accounts = {account("cloud:me")};
  });
  meetings::refresh_mail_meetings(app_);
  app_.mail.with([](desktop::MailState& s) {
    EXPECT_EQ(s.meeting_list->size(), 1u);
    // The day is recorded even though the database could not be read, so the list of cloud
    // meetings stands as the result for that day.
    EXPECT_EQ(s.meetings_day, std::chrono::local_days{std::chrono::days{*parse_day("2026-03-05")}});
  });
}

TEST_F(ReminderServiceTest, TheMailMeetingsAreOneSharedListThatARecomputationReplacesWhole) {
  app_.mail.with([](desktop::MailState& s) {
    s.cloud_events = {invite("c1", "cloud:me", "2026-03-07T12:00")};
    s.cloud_accounts = {account("cloud:me")};
  });
  // Holding this snapshot keeps the old list alive, so comparing pointers later cannot be misled
  // by a reused address.
  const meetings::MeetingSnapshot first = meetings::mail_meetings(app_);
  EXPECT_EQ(meetings::mail_meetings(app_).get(), first.get()) << "a second reader shares the list, uncopied";
  // A separate copy of the contents, so a change made inside the shared list would show up in the
  // last comparison.
  const auto before = first->to_list();
  ASSERT_EQ(before.size(), 1u);

  app_.mail.with([](desktop::MailState& s) { s.cloud_events.push_back(invite("c2", "cloud:me", "2026-03-08T12:00")); });
  meetings::refresh_mail_meetings(app_);
  const meetings::MeetingSnapshot second = meetings::mail_meetings(app_);
  EXPECT_NE(second.get(), first.get());
  EXPECT_EQ(second->size(), 2u);
  EXPECT_EQ(first->to_list(), before) << "whoever holds the list before keeps it as it was";
}

TEST_F(ReminderServiceTest, MailMeetingsRingTheirAlarms) {
  app_.mail.with([](desktop::MailState& s) {
    s.cloud_events = {invite("c1", "cloud:me", "2026-03-05T09:00")};
    s.cloud_accounts = {account("cloud:me")};
  });
  // Nothing refreshes the mail meetings beforehand; the tick obtains them itself.
  const auto report = reminder_tick(app_);
  ASSERT_EQ(report.alarms.size(), 1u);
  EXPECT_EQ(report.alarms[0].id, "mail:c1|202603050900");
}

}  // namespace
}  // namespace quorvel::reminders
