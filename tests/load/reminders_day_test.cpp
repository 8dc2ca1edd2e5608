// A whole day of reminders through quorvel-host's clock: 5,000 tasks of every kind the reminder rules
// tell apart and 500 meetings from four sources (meeting-kind tasks, cloud events, iCalendar files
// dropped into outlook-inbox, duplicates and meetings marked done among them), with notifications
// limited to the work hours of a Tuesday. The clock is moved through the day in the loop's own steps
// of 20 seconds, 4,320 passes, and the page hands the same lists over again at noon.
//
// What must come out is worked out here from the rules themselves (the work hours, the resend rule,
// the texts of each kind, the alarm window before a meeting), without the reminders' code: every
// expected notification and alarm exactly once, at the pass it is due, and nothing else.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../ical/tz_guard.hpp"
#include "../support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kTasks = 5000;
constexpr int kPassSeconds = 20;
constexpr int kPasses = 24 * 3600 / kPassSeconds;
constexpr int kLeadMinutes = 10;
// The day is Tuesday 10 March 2026; work hours 08:30 to 18:00 from Monday to Friday.
constexpr int kWorkStart = 8 * 3600 + 30 * 60;
constexpr int kWorkEnd = 18 * 3600;

std::string two(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}
// The time of day `seconds` as "%H:%M:%S".
std::string clock_text(int seconds) { return two(seconds / 3600) + ":" + two(seconds / 60 % 60) + ":" + two(seconds % 60); }
std::string minutes_text(int minutes) { return two(minutes / 60) + ":" + two(minutes % 60); }

// What a pass shows, as the host prints it.
struct Seen {
  int pass;
  std::string what;  // "notify <title>|<body>" or "alarm <subject>|<start>"
  bool operator<(const Seen& o) const { return pass != o.pass ? pass < o.pass : what < o.what; }
};

// One reminder as the rules make it: shown at the first pass inside the work hours, then again at
// every pass at least `every` minutes after the last showing.
struct Reminder {
  std::string title, body;
  int every = 0;
};

// The passes inside the work hours that a reminder resending every `every` minutes is shown at.
std::vector<int> showings(int every) {
  std::vector<int> out;
  int last = -1;
  for (int pass = 0; pass < kPasses; ++pass) {
    const int t = pass * kPassSeconds;
    if (t < kWorkStart || t > kWorkEnd) continue;
    if (last < 0 || t - last >= every * 60) {
      out.push_back(pass);
      last = t;
    }
  }
  return out;
}

std::string task_json(const std::string& id, const std::string& kind, const std::string& title, const std::string& due,
                      const std::string& start, double progress, const std::string& recurrence, int repeat,
                      const std::string& status, const std::string& completed) {
  std::ostringstream out;
  out << R"({"id":")" << id << R"(","kind":")" << kind << R"(","title":")" << title << R"(","notes":"","dueAt":")"
      << due << R"(","startAt":")" << start << R"(","progress":)" << progress << R"(,"recurrence":)" << recurrence
      << R"(,"repeatEvery":)" << repeat << R"(,"status":")" << status << R"(","completedDates":[)" << completed
      << R"(],"link":""})";
  return out.str();
}

const std::string kNoRule = R"({"freq":"none","interval":1,"weekdays":[],"end":"never"})";
const std::string kDaily = R"({"freq":"daily","interval":1,"weekdays":[],"end":"never"})";
const std::string kMondayWednesday = R"({"freq":"weekly","interval":1,"weekdays":[1,3],"end":"never"})";
const std::string kMonthly = R"({"freq":"monthly","interval":1,"weekdays":[],"end":"never"})";
const std::string kTuesdays = R"({"freq":"weekly","interval":1,"weekdays":[2],"end":"never"})";

struct Day {
  std::vector<std::string> tasks;        // the JSON objects of update_reminders' list
  std::vector<std::string> cloud;        // the JSON objects of cloud_set_events' list
  std::vector<std::string> done_marks;   // meetingsDone
  std::map<std::string, std::string> ics_files;
  std::multiset<Seen> expected;
};

// p as the progress note rounds it, and the note's body for day `day` of `total`.
std::string progress_body(int day, int total, int p) {
  const int expected = static_cast<int>(day * 100.0 / total + 0.5);
  std::string body = "Día " + std::to_string(day) + " de " + std::to_string(total) + " · avance " + std::to_string(p) +
                     "% (esperado " + std::to_string(expected) + "%)";
  if (p + 10 < expected) body += " · vas atrasado";
  const int left = total - day;
  if (left == 1) body += " · queda 1 día";
  if (left > 1) body += " · quedan " + std::to_string(left) + " días";
  return body;
}

// Of the overdue tasks a pass tells, the first three are told alone; past them, when two or more
// remain, the rest come as one summary: "N tareas vencidas" with their titles joined by ", " until
// the next would take the body past 200 bytes, which then ends in "…".
constexpr std::size_t kOverdueAlone = 3;
std::string summary_of(const std::vector<std::string>& titles) {
  std::string body;
  for (const auto& t : titles) {
    if (!body.empty()) body += ", ";
    if (body.size() + t.size() > 200) {
      body += "…";
      break;
    }
    body += t;
  }
  return "notify " + std::to_string(titles.size()) + " tareas vencidas|" + body;
}

Day make_day() {
  Day d;
  // pass -> the overdue notes it tells, in the order of the tasks, with their titles
  std::map<int, std::vector<std::pair<std::string, std::string>>> overdue;
  auto expect = [&](const Reminder& r, const std::string& title = {}) {
    for (int pass : showings(r.every)) {
      const std::string what = "notify " + r.title + "|" + r.body;
      if (r.title == "Tarea vencida") overdue[pass].emplace_back(what, title);
      else d.expected.insert({pass, what});
    }
  };
  for (int i = 0; i < kTasks; ++i) {
    const std::string id = "t" + std::to_string(i);
    const std::string title = "Tarea " + std::to_string(i);
    const int past = 1 + i % 9;  // an earlier day of March
    const std::string past_day = "2026-03-" + two(10 - past);
    const std::string was = " sigue pendiente (era " + two(10 - past) + "/03)";
    const int p = i % 101;
    switch (i % 20) {
      case 0:
      case 1:
      case 2:
      case 3:  // overdue, every 120 minutes, the due date written three ways
        d.tasks.push_back(task_json(id, "task", title, i % 3 == 0 ? past_day : i % 3 == 1 ? past_day + "T14:30" : past_day + "T14:30:15",
                                    "", 0, kNoRule, 0, "pending", ""));
        expect({"Tarea vencida", title + was, 120}, title);
        break;
      case 4:  // overdue with its own interval
        d.tasks.push_back(task_json(id, "", title, past_day, "", 0, kNoRule, 45, "pending", ""));
        expect({"Tarea vencida", title + was, 45}, title);
        break;
      case 5:
      case 6:  // due today with an interval
        d.tasks.push_back(task_json(id, "task", title, "2026-03-10T17:00", "", 0, kNoRule, i % 2 ? 30 : 60, "pending", ""));
        expect({"Tarea para hoy", title + " pendiente para hoy", i % 2 ? 30 : 60});
        break;
      case 7:  // due today without an interval: never
        d.tasks.push_back(task_json(id, "task", title, "2026-03-10", "", 0, kNoRule, 0, "pending", ""));
        break;
      case 8:  // due tomorrow; an unreadable due date
        d.tasks.push_back(task_json(id, "task", title, i % 40 == 8 ? "2026-03-11" : "mañana", "", 0, kNoRule, 30, "pending", ""));
        break;
      case 9:  // overdue but done
        d.tasks.push_back(task_json(id, "task", title, past_day, "", 0, kNoRule, 30, "completed", ""));
        break;
      case 10:
      case 11:  // a range in progress: one note a day
        d.tasks.push_back(task_json(id, "task", title, "2026-03-14", "2026-03-05", p, kNoRule, 0, "pending", ""));
        expect({"Avance: " + title, progress_body(6, 10, p), 1440});
        break;
      case 12:  // a range in progress with an interval
        d.tasks.push_back(task_json(id, "task", title, "2026-03-14", "2026-03-05", p, kNoRule, 90, "pending", ""));
        expect({"Avance: " + title, progress_body(6, 10, p), 90});
        break;
      case 13:  // a range due today
        d.tasks.push_back(task_json(id, "task", title, "2026-03-10", "2026-03-07", p, kNoRule, 0, "pending", ""));
        expect({"Entrega hoy: " + title, progress_body(4, 4, p), 1440});
        break;
      case 14:  // a range past its due day
        d.tasks.push_back(task_json(id, "task", title, "2026-03-08", "2026-03-01", p, kNoRule, 0, "pending", ""));
        expect({"Tarea vencida", title + " sigue pendiente (era 08/03) · avance " + std::to_string(p) + "%", 120}, title);
        break;
      case 15:
      case 16:  // daily, status and start play no part
        d.tasks.push_back(task_json(id, "task", title, "2026-02-01T08:00", "2026-01-01", 0, kDaily, 120, "completed", ""));
        expect({"Tarea para hoy", title + " pendiente para hoy", 120});
        break;
      case 17:  // weekly on Mondays and Wednesdays: not today
        d.tasks.push_back(task_json(id, "task", title, "2026-02-02", "", 0, kMondayWednesday, 60, "pending", ""));
        break;
      case 18:  // daily, marked done today
        d.tasks.push_back(task_json(id, "task", title, "2026-02-01", "", 0, kDaily, 60, "pending", R"("2026-03-09","2026-03-10")"));
        break;
      case 19:  // monthly on the 10th
        d.tasks.push_back(task_json(id, "task", title, "2026-01-10", "", 0, kMonthly, 180, "pending", ""));
        expect({"Tarea para hoy", title + " pendiente para hoy", 180});
        break;
    }
  }

  for (const auto& [pass, notes] : overdue) {
    const std::size_t alone = notes.size() <= kOverdueAlone + 1 ? notes.size() : kOverdueAlone;
    for (std::size_t i = 0; i < alone; ++i) d.expected.insert({pass, notes[i].first});
    if (alone == notes.size()) continue;
    std::vector<std::string> rest;
    for (std::size_t i = alone; i < notes.size(); ++i) rest.push_back(notes[i].second);
    d.expected.insert({pass, summary_of(rest)});
  }

  // Meetings. An alarm rings at the first pass from its start less the lead time up to its start.
  auto ring = [&](const std::string& subject, int start_minutes) {
    const int alarm = std::max(0, start_minutes - kLeadMinutes) * 60;
    const int pass = (alarm + kPassSeconds - 1) / kPassSeconds;
    d.expected.insert({pass, "alarm " + subject + "|2026-03-10T" + minutes_text(start_minutes)});
  };
  // 170 meeting-kind tasks: 150 that ring (10 of them weekly on Tuesdays, 10 dated without a time,
  // which start at 09:00), 10 done and 10 of another day.
  for (int k = 0; k < 170; ++k) {
    const std::string id = "m" + std::to_string(k);
    const std::string subject = "Reunión " + std::to_string(k);
    const int start = (k * 37) % (24 * 60);
    const std::string at = "2026-03-10T" + minutes_text(start);
    if (k < 130) {
      d.tasks.push_back(task_json(id, "meeting", subject, at, "", 0, kNoRule, 0, "pending", ""));
      ring(subject, start);
    } else if (k < 140) {
      d.tasks.push_back(task_json(id, "meeting", subject, "2026-02-03T" + minutes_text(start), "", 0, kTuesdays, 0, "pending", ""));
      ring(subject, start);
    } else if (k < 150) {
      d.tasks.push_back(task_json(id, "meeting", subject, "2026-03-10", "", 0, kNoRule, 0, "pending", ""));
      ring(subject, 9 * 60);
    } else if (k < 160) {
      d.tasks.push_back(task_json(id, "meeting", subject, at, "", 0, kNoRule, 0, "completed", ""));
    } else {
      d.tasks.push_back(task_json(id, "meeting", subject, "2026-03-11T" + minutes_text(start), "", 0, kNoRule, 0, "pending", ""));
    }
  }
  // 230 cloud events: 190 that ring (5 weekly series begun earlier), 20 with the start and subject of a
  // meeting-kind task (they ring once, as the task), 5 declined, 5 cancelled and 10 marked done.
  for (int k = 0; k < 230; ++k) {
    const std::string uid = "c" + std::to_string(k);
    std::string subject = "Nube " + std::to_string(k);
    int start = (k * 53 + 7) % (24 * 60);
    std::string day = "2026-03-10";
    std::string rule = "null";
    bool declined = false, cancelled = false;
    if (k < 185) {
      ring(subject, start);
    } else if (k < 190) {
      day = "2026-01-06";
      rule = kTuesdays;
      ring(subject, start);
    } else if (k < 210) {
      const int twin = k - 190;  // meeting-kind task m<twin>
      subject = "Reunión " + std::to_string(twin);
      start = (twin * 37) % (24 * 60);
    } else if (k < 215) {
      declined = true;
    } else if (k < 220) {
      cancelled = true;
    } else {
      d.done_marks.push_back("\"outlook:mail:" + uid + "|20260310" + two(start / 60) + two(start % 60) + ":2026-03-10\"");
    }
    d.cloud.push_back(R"({"uid":")" + uid + R"(","recurrenceId":"","subject":")" + subject +
                      R"(","location":"","link":"","start":")" + day + "T" + minutes_text(start) +
                      R"(","startUtc":"","recurrence":)" + rule + R"(,"exdates":[],"sequence":0,"cancelled":)" +
                      (cancelled ? "true" : "false") + R"(,"declined":)" + (declined ? "true" : "false") +
                      R"(,"accountEmail":"ana@example.com","category":"Empresa"})");
  }
  // 100 iCalendar files in the drop folder, read at the first pass.
  for (int k = 0; k < 100; ++k) {
    const std::string subject = "Importada " + std::to_string(k);
    const int start = (k * 71 + 3) % (24 * 60);
    d.ics_files["cita-" + std::to_string(k) + ".ics"] =
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:imp-" + std::to_string(k) + "\r\nSUMMARY:" + subject +
        "\r\nDTSTART:20260310T" + two(start / 60) + two(start % 60) + "00\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    ring(subject, start);
  }
  return d;
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ",") + item;
  return out;
}

// The value of the text member `key` in a line of JSON objects written by the host.
std::string member(const std::string& line, const std::string& key) {
  const std::string opening = "\"" + key + "\":\"";
  const auto at = line.find(opening);
  if (at == std::string::npos) return "";
  const auto from = at + opening.size();
  return line.substr(from, line.find('"', from) - from);
}

TEST(ReminderDay, EveryNotificationAndAlarmOfADayExactlyOnce) {
  quorvel::testing::ScopedTz tz("Europe/Madrid");  // the host inherits it; the day has no change of time
  quorvel::testing::TempDir dir("quorvel-reminder-day");
  const Day day = make_day();
  fs::create_directories(dir.path() / "data" / "outlook-inbox");
  // Written an hour ago, as far as the drop folder can tell: it leaves files younger than two
  // seconds for a later pass, and the first pass is to read them all.
  for (const auto& [name, text] : day.ics_files) {
    const fs::path file = dir.path() / "data" / "outlook-inbox" / name;
    std::ofstream(file) << text;
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }

  const std::string update = R"(update_reminders {"tasks":[)" + joined(day.tasks) +
                             R"(],"settings":{"workDays":[1,2,3,4,5],"workStart":"08:30","workEnd":"18:00",)"
                             R"("notifyInWorkHoursOnly":true,"meetingAlertMinutes":10},"meetingsDone":[)" +
                             joined(day.done_marks) + "]}";
  std::vector<std::string> script = {".now 2026-03-10T00:00:00", update,
                                     R"(cloud_set_events {"events":[)" + joined(day.cloud) + "]}", ".session on"};
  std::vector<int> pass_of_line(script.size(), -1);
  for (int pass = 0; pass < kPasses; ++pass) {
    script.push_back(".now 2026-03-10T" + clock_text(pass * kPassSeconds));
    pass_of_line.push_back(-1);
    if (pass * kPassSeconds == 12 * 3600) {  // the page hands everything over again: nothing new is due
      script.push_back(update);
      pass_of_line.push_back(-1);
    }
    script.push_back(".tick");
    pass_of_line.push_back(pass);
  }
  script.push_back(".quit");
  pass_of_line.push_back(-1);
  {
    std::ofstream out(dir.path() / "script");
    for (const auto& line : script) out << line << '\n';
  }
  const std::string command = std::string("'") + QUORVEL_HOST + "' --data '" + (dir.path() / "data").string() +
                              "' < '" + (dir.path() / "script").string() + "' > '" + (dir.path() / "out").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);

  // Every line read is answered by one "ok …" or "err …" line; what a pass did comes before its
  // answer. The mail run that signing in starts prints no notification and no alarm.
  std::multiset<Seen> seen;
  std::ifstream in(dir.path() / "out");
  std::size_t input = 0;
  std::vector<std::string> pending;
  for (std::string line; std::getline(in, line);) {
    if (line == "ok" || line.rfind("ok ", 0) == 0 || line.rfind("err ", 0) == 0) {
      ASSERT_LT(input, script.size());
      EXPECT_EQ(line.rfind("err ", 0), std::string::npos) << script[input].substr(0, 80) << ": " << line;
      for (const auto& what : pending) {
        EXPECT_GE(pass_of_line[input], 0) << "outside a pass, after " << script[input].substr(0, 80) << ": " << what;
        seen.insert({pass_of_line[input], what});
      }
      pending.clear();
      ++input;
    } else if (line.rfind("notify ", 0) == 0) {
      pending.push_back("notify " + member(line, "title") + "|" + member(line, "body"));
    } else if (line.rfind("event alarm:show ", 0) == 0) {
      pending.push_back("alarm " + member(line, "subject") + "|" + member(line, "start"));
    }
  }
  EXPECT_EQ(input, script.size()) << "every line was answered";

  std::vector<Seen> missing, extra;
  std::set_difference(day.expected.begin(), day.expected.end(), seen.begin(), seen.end(), std::back_inserter(missing));
  std::set_difference(seen.begin(), seen.end(), day.expected.begin(), day.expected.end(), std::back_inserter(extra));
  auto show = [](const std::vector<Seen>& list) {
    std::string out;
    for (std::size_t i = 0; i < list.size() && i < 10; ++i)
      out += "\n  " + clock_text(list[i].pass * kPassSeconds) + " " + list[i].what;
    return out;
  };
  EXPECT_TRUE(missing.empty()) << missing.size() << " expected and not shown:" << show(missing);
  EXPECT_TRUE(extra.empty()) << extra.size() << " shown and not expected:" << show(extra);
  std::size_t alarms = 0;
  for (const auto& s : day.expected) alarms += s.what.rfind("alarm ", 0) == 0;
  EXPECT_EQ(alarms, 440u);
  std::printf("a day of %d passes: %zu notifications and %zu alarms, as the rules give them\n", kPasses,
              day.expected.size() - alarms, alarms);
}

}  // namespace
