// The reminders end to end through quorvel-host: tasks and a meeting handed over with
// update_reminders, the clock moved with .now and the loop driven with .tick.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// Runs the host on `script` with its data folder in `dir`; the output lines.
std::vector<std::string> run_host(const fs::path& dir, const std::string& script) {
  std::ofstream(dir / "script") << script;
  const std::string command = std::string("'") + QUORVEL_HOST + "' --data '" + (dir / "data").string() + "' < '" +
                              (dir / "script").string() + "' > '" + (dir / "out").string() + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(dir / "out");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines between the answer of the n-th `.tick` (counted from 0) and the one before it.
std::vector<std::string> tick_output(const std::vector<std::string>& lines, const std::vector<std::string>& script,
                                     int n) {
  // Every input line is answered by exactly one line starting with "ok" or "err"; the happenings of a
  // line come before its answer. The mail run that `.session on` starts ends in the background
  // whenever it does: its "mail:updated" and the meeting list sent after it belong to no tick.
  std::vector<std::string> out;
  std::size_t input = 0;
  int ticks = 0;
  std::vector<std::string> pending;
  bool mail_run_ended = false;
  for (const auto& line : lines) {
    if (line.rfind("event mail:updated ", 0) == 0) {
      mail_run_ended = true;
      continue;
    }
    if (mail_run_ended && line.rfind("event meetings:update ", 0) == 0) {
      mail_run_ended = false;
      continue;
    }
    if (line == "ok" || line.rfind("ok ", 0) == 0 || line.rfind("err ", 0) == 0) {
      if (input < script.size() && script[input] == ".tick" && ticks++ == n) return pending;
      ++input;
      pending.clear();
    } else {
      pending.push_back(line);
    }
  }
  ADD_FAILURE() << "no tick " << n;
  return {};
}

bool starts(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

TEST(RemindersThroughTheHost, NotificationsAlarmsSnoozeAndDismiss) {
  quorvel::testing::TempDir dir("quorvel-host-reminders");
  const std::vector<std::string> script = {
      ".now 2026-03-05T09:50:00",
      R"(update_reminders {"tasks":[{"id":"t1","title":"Informe","dueAt":"2026-03-01","status":"pending"},)"
      R"({"id":"m1","kind":"meeting","title":"Llamada","dueAt":"2026-03-05T10:00","status":"pending","link":"https://meet.example/m1"}],)"
      R"("settings":{"meetingAlertMinutes":10,"alarmSound":"Alarm02"}})",
      ".tick",  // 0: no session yet
      ".session on",
      ".tick",  // 1: the overdue task and the meeting's alarm
      ".tick",  // 2: nothing new
      R"(snooze_alarm {"id":"task:m1|20260305","minutes":5})",
      ".now 2026-03-05T09:54:59.999",
      ".tick",  // 3: still snoozed
      ".now 2026-03-05T09:55:00",
      ".tick",  // 4: rings again
      "dismiss_alarm",
      ".now 2026-03-05T11:50:00",
      ".tick",  // 5: the overdue task again after 120 minutes, the meeting stays silent
      ".session off",
      ".now 2026-03-05T14:00:00",
      ".tick",  // 6: no session
      ".quit",
  };
  std::string text;
  for (const auto& l : script) text += l + "\n";
  const auto lines = run_host(dir.path(), text);

  EXPECT_TRUE(tick_output(lines, script, 0).empty());

  const auto first = tick_output(lines, script, 1);
  ASSERT_GE(first.size(), 8u);
  EXPECT_EQ(first[0], R"j(notify {"title":"Tarea vencida","body":"Informe sigue pendiente (era 01/03)","sound":"Default"})j");
  EXPECT_TRUE(starts(first[1], "window alarm center"));
  EXPECT_TRUE(starts(first[2], "window alarm show"));
  EXPECT_TRUE(starts(first[3], "window alarm unminimize"));
  EXPECT_TRUE(starts(first[4], "window alarm set_always_on_top"));
  EXPECT_TRUE(starts(first[5], "window alarm set_focus"));
  EXPECT_EQ(first[6], R"(event alarm:show {"id":"task:m1|20260305","subject":"Llamada","start":"2026-03-05T10:00",)"
                      R"("location":"","link":"https://meet.example/m1","category":"","account":""})");
  EXPECT_TRUE(starts(first[7], "spawn [\"/bin/sh\"")) << first[7];
  EXPECT_NE(first[7].find("Alarm02.wav"), std::string::npos);
  EXPECT_NE(first[7].find("\"3\""), std::string::npos) << "three times";

  EXPECT_TRUE(tick_output(lines, script, 2).empty());
  EXPECT_TRUE(tick_output(lines, script, 3).empty());
  const auto again = tick_output(lines, script, 4);
  ASSERT_FALSE(again.empty());
  EXPECT_TRUE(starts(again[0], "window alarm center"));

  const auto later = tick_output(lines, script, 5);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_TRUE(starts(later[0], "notify {\"title\":\"Tarea vencida\""));
  EXPECT_TRUE(tick_output(lines, script, 6).empty());

  // The alarm window was hidden by the snooze and by the dismiss.
  int hides = 0;
  for (const auto& l : lines) hides += starts(l, "window alarm hide");
  EXPECT_EQ(hides, 2);
}

TEST(RemindersThroughTheHost, ControlsRefuseWhatTheyCannotRead) {
  quorvel::testing::TempDir dir("quorvel-host-controls");
  const auto lines = run_host(dir.path(), ".now 2026-03-05 09:50\n.now 2026-03-05T09:50:00.1234\n.session maybe\n.quit\n");
  int errors = 0;
  for (const auto& l : lines) errors += starts(l, "err ");
  EXPECT_EQ(errors, 3);
}

}  // namespace
