// The Outlook meeting export on the in-memory desktop: what each kind of run leaves as the Outlook
// meeting list, the time stamp, the update sent to the windows, and one export at a time.
#include "desktop/outlook/meeting_export.hpp"

#include <gtest/gtest.h>

#include "desktop/outlook/scripts.hpp"
#include "platform/fake/fake_platform.hpp"

namespace quorvel::outlook {
namespace {

// There is no `category` in either meeting, and the second has an empty `link`. Both must load all
// the same.
constexpr std::string_view kTwoMeetings =
    R"([{"id":"g1|202405101000","subject":"Diseño","start":"2024-05-10T10:00","location":"Sala 1","link":"https://zoom.us/j/1"},)"
    R"({"id":"g1|202405171000","subject":"Diseño","start":"2024-05-17T10:00","location":"Sala 1","link":""}])";

class MeetingExport : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.set_now_ms(1'715'320'000'000);
    // The list starts with an old meeting, so a test can tell a replaced or emptied list from an
    // untouched one.
    app_.reminder.with([](desktop::ReminderState& s) {
      s.settings.outlookEnabled = true;
      s.outlook_meetings = {MeetingDto{"old", "Antigua", "2024-05-09T09:00", "", "", "", ""}};
    });
  }
  // Sets what the next start of `powershell` yields. A `start_error` means that the program didn't
  // start at all; the output holds its two streams, the exit code and whether the time limit ended
  // it.
  void script(platform::CapturedOutput output, std::optional<std::string> start_error = std::nullopt) {
    fake_.set_process_script("powershell", platform::fake::ProcessScript{std::move(start_error), std::move(output)});
  }
  // Returns a copy, so the checks look at one moment of the state.
  desktop::ReminderState state() {
    return app_.reminder.with([](desktop::ReminderState& s) { return s; });
  }
  std::vector<std::string> updates() const {
    std::vector<std::string> payloads;
    // 22 is the length of the prefix `event meetings:update ` with its closing space; the two must
    // change together.
    for (const auto& line : fake_.lines())
      if (line.starts_with("event meetings:update ")) payloads.push_back(line.substr(22));
    return payloads;
  }

  platform::fake::FakePlatform fake_;
  // Built on `fake_`, so it must stay declared after it.
  desktop::App app_{fake_};
};

TEST_F(MeetingExport, TheExportedMeetingsReplaceTheOutlookList) {
  // Spaces around the list, text on the error stream and exit code 1 don't spoil the run: what
  // counts is that the output parses.
  script({"  " + std::string(kTwoMeetings) + "\r\n", "aviso en stderr", 1, false});
  export_outlook_calendar(app_);

  EXPECT_EQ(fake_.spawned(), (std::vector<std::vector<std::string>>{meetings_command()}));
  const auto s = state();
  // Fatal, because the elements are read by index below.
  ASSERT_EQ(s.outlook_meetings.size(), 2u);
  EXPECT_EQ(s.outlook_meetings[0].id, "g1|202405101000");
  EXPECT_EQ(s.outlook_meetings[1].start, "2024-05-17T10:00");
  EXPECT_EQ(s.outlook_meetings[0].category, "");
  EXPECT_EQ(s.last_outlook_export, 1'715'320'000'000);
  // A flag left set would block later exports, as the last test shows.
  EXPECT_FALSE(s.outlook_export_running);
  const auto sent = updates();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].find(R"("id":"g1|202405171000")"), std::string::npos) << sent[0];
  EXPECT_EQ(sent[0].find("Antigua"), std::string::npos) << sent[0];
}

TEST_F(MeetingExport, EveryFailedRunLeavesAnEmptyListStampedAndSent) {
  const struct {
    // The row with the time limit prints a complete, valid list, which must still be thrown away.
    // In the row with one bad meeting the good one is lost too: a list is taken whole or not at
    // all.
    const char* what;
    platform::CapturedOutput output;
    std::optional<std::string> start_error;
  } cases[] = {
      {"nothing printed", {"", "Outlook no responde", 0, false}, std::nullopt},
      {"not JSON", {"Exception calling \"GetNamespace\"", "", 1, false}, std::nullopt},
      {"an object, not a list", {R"({"id":"a","subject":"b","start":"c"})", "", 0, false}, std::nullopt},
      {"one bad meeting spoils the list", {R"([{"id":"a","subject":"b","start":"c"},{"id":"x"}])", "", 0, false},
       std::nullopt},
      {"text after the list", {"[] []", "", 0, false}, std::nullopt},
      {"killed at its time limit", {std::string(kTwoMeetings), "", 137, true}, std::nullopt},
      {"no PowerShell", {}, "powershell: No such file or directory"},
  };
  // Moves on a minute per row, to 1'715'320'060'000 in the first, so a stamp left by the row
  // before can't pass for a new one.
  std::int64_t now = 1'715'320'000'000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the updates of earlier rows would be counted too.
    fake_.clear_lines();
    // Refilled for each row, since the row before emptied it and an export that did nothing would
    // otherwise pass.
    app_.reminder.with([](desktop::ReminderState& s) {
      s.outlook_meetings = {MeetingDto{"old", "Antigua", "2024-05-09T09:00", "", "", "", ""}};
    });
    fake_.set_now_ms(now += 60'000);
    script(c.output, c.start_error);
    export_outlook_calendar(app_);
    const auto s = state();
    EXPECT_TRUE(s.outlook_meetings.empty());
    EXPECT_EQ(s.last_outlook_export, now);
    EXPECT_EQ(updates(), (std::vector<std::string>{"[]"}));
  }
}

TEST_F(MeetingExport, AnExportWhileAnotherRunsDoesNothing) {
  script({std::string(kTwoMeetings), "", 0, false});
  // Set by hand to play the part of a run in progress.
  app_.reminder.with([](desktop::ReminderState& s) { s.outlook_export_running = true; });
  export_outlook_calendar(app_);
  EXPECT_TRUE(fake_.spawned().empty());
  EXPECT_TRUE(updates().empty());
  const auto s = state();
  // The old meeting is still there, and the stamp below keeps its initial 0.
  EXPECT_EQ(s.outlook_meetings.size(), 1u);
  EXPECT_EQ(s.last_outlook_export, 0);
  EXPECT_TRUE(s.outlook_export_running);  // still the other run's
}

}  // namespace
}  // namespace quorvel::outlook
