// A large mail run through quorvel-host against the private Dovecot while, every second, the page
// hands its tasks over with update_reminders (one task more each time) and the reminder loop runs a
// pass: nothing is lost (every message stored, every hand-over seen by the next pass, which notifies
// exactly the task it added, the first pass the base tasks too, most of them in one summary) and no
// pass is late by more than a second.
//
// Lateness is measured against the passes' own schedule, not against a timer in the host: pass k is
// due k seconds after the first; the driver sends it then (or as soon as the line before it is
// answered) and the pass is late by the time from when it was due to when its answer came. The host
// answers one line at a time, so a pass held up makes every later one late too, and nothing hides a
// stall. A pass itself takes milliseconds; what could make it late by a second is a lock that the
// mail run holds across its network or database work, or mail work done on the thread that answers
// the page. The bound is generous on purpose: on a loaded 2-core machine, with Dovecot and the run's
// own thread busy, the scheduler still gives a waiting thread the processor within some tens of
// milliseconds, far below a second.
//
// QUORVEL_LOAD_MESSAGES sets the size of the run (10,000 by default).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../dovecot/peers.hpp"
#include "../host/host_process.hpp"
#include "../ical/tz_guard.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using quorvel::host::test::HostProcess;

constexpr int kBaseTasks = 1000;
// How many overdue tasks one pass tells alone before it tells the rest in one summary.
constexpr std::size_t kOverdueAlone = 3;
constexpr auto kPassEvery = std::chrono::seconds(1);
constexpr auto kMostLate = std::chrono::seconds(1);
// A run that has not ended after this many passes failed.
constexpr int kMostPasses = 1800;

int message_count() {
  const char* wanted = std::getenv("QUORVEL_LOAD_MESSAGES");
  return wanted != nullptr && std::atoi(wanted) > 0 ? std::atoi(wanted) : 10'000;
}

// A text message of about 2 KB.
void write_message(std::ostream& out, int i) {
  out << "From: Remitente " << i % 97 << " <r" << i % 97 << "@example.com>\r\nTo: alice@example.com\r\n"
      << "Subject: Informe " << i << "\r\nDate: Mon, 09 Mar 2026 10:" << 10 + i % 50 << ":00 +0100\r\n"
      << "Message-ID: <load-" << i << "@example.com>\r\n\r\n";
  for (int line = 0; line < 30; ++line) out << "Línea " << line << " del informe " << i << " con el presupuesto\r\n";
}

std::string overdue_task(const std::string& id) {
  return R"({"id":")" + id + R"(","kind":"task","title":")" + id + R"(","dueAt":"2026-03-01","status":"pending"})";
}

// What the host answered to one line: the answer, when it came, and the notifications printed
// before it (what a pass showed).
struct Answer {
  std::string text;
  Clock::time_point at;
  std::vector<std::string> notified;
};

// Reads the host's output on a thread of its own, so that the host never waits on its pipe, and
// hands the answers over in order.
class Output {
 public:
  explicit Output(HostProcess& host) : host_(host), thread_([this] { read(); }) {}
  ~Output() {
    stop_ = true;
    thread_.join();
  }

  Answer next_answer() {
    std::unique_lock lock(mutex_);
    const bool came = changed_.wait_for(lock, std::chrono::seconds(60), [&] { return !answers_.empty(); });
    if (!came) return {"<no answer>", Clock::now(), {}};
    Answer a = std::move(answers_.front());
    answers_.pop_front();
    return a;
  }
  bool run_ended() {
    std::lock_guard lock(mutex_);
    return !updated_.empty();
  }
  std::string updated() {
    std::lock_guard lock(mutex_);
    return updated_;
  }
  std::string last_progress() {
    std::lock_guard lock(mutex_);
    return progress_;
  }

 private:
  void read() {
    while (!stop_) {
      auto line = host_.read_line();
      if (!line) continue;  // a quiet spell, or the end after .quit
      std::lock_guard lock(mutex_);
      if (*line == "ok" || line->starts_with("ok ") || line->starts_with("err ")) {
        answers_.push_back({*line, Clock::now(), std::move(notified_)});
        notified_.clear();
        changed_.notify_all();
      } else if (line->starts_with("notify ")) {
        notified_.push_back(*line);
      } else if (line->starts_with("event mail:progress ")) {
        progress_ = *line;
      } else if (line->starts_with("event mail:updated ")) {
        updated_ = *line;
      }
    }
  }

  HostProcess& host_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Answer> answers_;
  std::vector<std::string> notified_;
  std::string progress_, updated_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(MailRunUnderLoad, NothingIsLostAndNoPassIsLate) {
  const int messages = message_count();
  quorvel::testing::ScopedTz tz("Europe/Madrid");
  quorvel::testing::DovecotServer server;
  ::setenv("SSL_CERT_FILE", server.ca_file().c_str(), 1);
  ASSERT_TRUE(server.fill_inbox("alice", messages, write_message));
  quorvel::testing::TempDir data("quorvel-mail-load");

  HostProcess host({"--data", data.path().string()});
  ASSERT_TRUE(host.running());
  Output output(host);
  auto ask = [&](const std::string& line) {
    host.send(line);
    return output.next_answer();
  };
  std::string base;
  for (int i = 0; i < kBaseTasks; ++i) base += (base.empty() ? "" : ",") + overdue_task("base-" + std::to_string(i));

  EXPECT_EQ(ask(".now 2026-03-10T09:00:00").text, "ok");
  EXPECT_EQ(ask(R"(update_reminders {"settings":{},"tasks":[)" + base + "]}").text, "ok null");
  // Saving the account starts the run; the one that signing in starts finds it going and stops.
  const Answer saved = ask(R"(mail_save_account {"account":{"id":"acc","email":"alice@example.com","host":"localhost",)"
                           R"("port":)" + std::to_string(server.port()) + R"(,"username":"alice"},"password":"alice-secret"})");
  EXPECT_TRUE(saved.text.starts_with("ok {\"id\":\"acc\"")) << saved.text;
  EXPECT_EQ(ask(".session on").text, "ok");

  std::string tasks = base;
  std::vector<Clock::duration> late;
  int passes_during_run = 0, passes_after_run = 0;
  const auto first = Clock::now();
  for (int k = 0; passes_after_run < 2; ++k) {
    ASSERT_LT(k, kMostPasses) << "the run never ended; last progress: " << output.last_progress();
    const auto due = first + k * kPassEvery;
    std::this_thread::sleep_until(due);
    const bool ended_before = output.run_ended();
    const std::string id = "pass-" + std::to_string(k);
    tasks += "," + overdue_task(id);
    const Answer handed = ask(R"(update_reminders {"settings":{},"tasks":[)" + tasks + "]}");
    ASSERT_EQ(handed.text, "ok null") << "pass " << k;
    const Answer pass = ask(".tick");
    ASSERT_EQ(pass.text, "ok") << "pass " << k;
    late.push_back(pass.at - due);
    // The pass notifies the task handed over just before it; the first pass tells the first three
    // base tasks alone and the rest of the overdue ones, its own among them, in one summary.
    if (k == 0) {
      ASSERT_EQ(pass.notified.size(), kOverdueAlone + 1) << "pass " << k;
      const std::string summary = "\"" + std::to_string(kBaseTasks + 1 - kOverdueAlone) + " tareas vencidas\"";
      EXPECT_NE(pass.notified.back().find(summary), std::string::npos) << "pass " << k << ": " << pass.notified.back();
    } else {
      ASSERT_EQ(pass.notified.size(), 1u) << "pass " << k;
      EXPECT_NE(pass.notified.back().find("\"body\":\"" + id + " sigue pendiente"), std::string::npos)
          << "pass " << k << ": " << pass.notified.back();
    }
    (ended_before ? passes_after_run : passes_during_run) += 1;
  }
  EXPECT_GE(passes_during_run, 1) << "the run ended before the first pass: nothing ran beside it";

  EXPECT_NE(output.updated().find("\"lastError\":\"\""), std::string::npos) << output.updated();
  const std::string done = "\"done\":" + std::to_string(messages) + ",\"total\":" + std::to_string(messages);
  EXPECT_NE(output.last_progress().find(done), std::string::npos) << output.last_progress();
  const Answer stats = ask("mail_stats");
  EXPECT_TRUE(stats.text.starts_with("ok [{\"accountId\":\"acc\",\"messages\":" + std::to_string(messages) + ","))
      << stats.text;
  EXPECT_EQ(ask(".quit").text, "ok");

  std::sort(late.begin(), late.end());
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::printf("%d messages; %d passes during the run, %d after; lateness median %.1f ms, worst %.1f ms\n", messages,
              passes_during_run, passes_after_run, ms(late[late.size() / 2]), ms(late.back()));
  EXPECT_LE(late.back(), kMostLate) << "a pass was " << ms(late.back()) << " ms late";
}

}  // namespace
