/*
 * Runs cloud_set_events against an app on a fake platform and checks what it leaves in the mail
 * state and what it announces. Each call replaces the whole cloud part, rebuilds the meeting list
 * and emits one update event, which the tests count in the platform's recorded lines.
 */
#include "desktop/meetings/cloud_commands.hpp"

#include <gtest/gtest.h>


#include "datetime/date_time.hpp"
#include "platform/fake/fake_platform.hpp"
#include "../support/temp_dir.hpp"

namespace quorvel::meetings {
namespace {

class CloudSetEvents : public ::testing::Test {
 protected:
  // The clock is fixed nine days before the start shared by the events, so the list does not
  // depend on the day the test runs.
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    platform_.set_data_dir(dir_.path());
    platform_.set_local_now(platform::LocalTime{std::chrono::milliseconds{*datetime::parse_date_time("2025-03-01T08:00")}});
  }
  static CloudEvent event(std::string uid, bool declined) {
    CloudEvent c;
    c.uid = std::move(uid);
    c.subject = "Nube " + c.uid;
    c.start = "2025-03-10T09:30";
    c.accountEmail = "Yo@Example.com";
    c.category = "Personal";
    c.declined = declined;
    return c;
  }

  std::vector<std::string> subjects() {
    return app_.mail.with([](desktop::MailState& s) {
      std::vector<std::string> out;
      for (const auto& m : s.meeting_list->to_list()) out.push_back(m.subject);
      return out;
    });
  }

  int updates() {
    int n = 0;
    // Each matching line adds one; the space ending the prefix keeps out events whose names merely
    // begin the same way.
    for (const auto& line : platform_.lines()) n += line.starts_with("event meetings:update ");
    return n;
  }

  testing::TempDir dir_{"quorvel-cloud"};
  platform::fake::FakePlatform platform_;
  // Built from platform_, so it must stay declared after it.
  desktop::App app_{platform_};
};

TEST_F(CloudSetEvents, ReplacesTheCloudPartAndRefreshesTheMeetings) {
  cloud_set_events(app_, {event("a", false), event("b", true)});
  app_.mail.with([](desktop::MailState& s) {
    EXPECT_EQ(s.cloud_events.size(), 2u);
    ASSERT_EQ(s.cloud_accounts.size(), 1u);
    EXPECT_EQ(s.cloud_accounts[0].id, "cloud:yo@example.com");
    EXPECT_EQ(s.cloud_declined.size(), 1u);
  });
  EXPECT_EQ(subjects(), (std::vector<std::string>{"Nube a"}));  // the declined one is left out
  EXPECT_EQ(updates(), 1);

  // An empty set clears events, accounts and declined pairs alike, and still announces an update.
  cloud_set_events(app_, {});
  app_.mail.with([](desktop::MailState& s) {
    EXPECT_TRUE(s.cloud_events.empty());
    EXPECT_TRUE(s.cloud_accounts.empty());
    EXPECT_TRUE(s.cloud_declined.empty());
  });
  EXPECT_TRUE(subjects().empty());
  EXPECT_EQ(updates(), 2);
}

}  // namespace
}  // namespace quorvel::meetings
