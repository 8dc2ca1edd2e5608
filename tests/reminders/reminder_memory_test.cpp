// The reminders' memory: what is left out as too old to matter, and its text read back.
#include "desktop/reminders/reminder_memory.hpp"

#include <gtest/gtest.h>

#include "desktop/meetings/meeting_alarms.hpp"

namespace quorvel::reminders {
namespace {

constexpr std::int64_t kNow = 1'800'000'000'000;
constexpr std::int64_t kDay = 24LL * 3600 * 1000;

TEST(ReminderMemory, PruningKeepsOnlyWhatCanStillHoldAReminderBack) {
  ReminderMemory memory;
  memory.notified = {
      {"task:a:2026-03-01:120", kNow - 6 * kDay},       // within a week: kept
      {"task:b:2026-03-01:120", kNow - 8 * kDay},       // past a week: gone
      {"task:c:2026-03-01:20160", kNow - 10 * kDay},    // a 14-day interval outlasts the week
      {"task:d:range:2026-03-01", kNow - 8 * kDay},     // the daily range key has no interval
  };
  memory.alarm_until = {{"rang-new", meetings::kRang}, {"rang-old", meetings::kRang}, {"snoozed", kNow + 60'000},
                        {"snooze-over", kNow}};
  memory.alarm_noted = {{"rang-old", kNow - 3 * kDay}, {"gone", kNow}};
  prune_memory(memory, kNow);
  EXPECT_EQ(memory.notified, (InstantMap{{"task:a:2026-03-01:120", kNow - 6 * kDay}, {"task:c:2026-03-01:20160", kNow - 10 * kDay}}));
  EXPECT_EQ(memory.alarm_until, (InstantMap{{"rang-new", meetings::kRang}, {"snoozed", kNow + 60'000}}));
  EXPECT_EQ(memory.alarm_noted, (InstantMap{{"rang-new", kNow}, {"snoozed", kNow}}));

  prune_memory(memory, kNow + 2 * kDay);
  EXPECT_TRUE(memory.alarm_until.empty()) << "a rung alarm is forgotten two days after it was kept";
}

TEST(ReminderMemory, TheTextReadsBackAndABadOneStartsEmpty) {
  ReminderMemory memory;
  memory.notified = {{"task:a:2026-03-01:120", kNow}, {"task:\"ñ\":x:1", 0}};
  memory.alarm_until = {{"rang", meetings::kRang}, {"snoozed", kNow + 5}};
  memory.alarm_noted = {{"rang", kNow}, {"snoozed", kNow - 5}};
  EXPECT_EQ(memory_from_json(memory_to_json(memory)), memory);

  for (const char* bad : {"", "{", "[]", "null", R"({"notified":[1]})"}) EXPECT_EQ(memory_from_json(bad), ReminderMemory{}) << bad;
  // A wrong entry is left out, the rest kept.
  const auto mixed = memory_from_json(
      R"({"notified":{"a":1,"b":"x","c":1.5,"d":-2},"alarms":{"m":{"noted":3},"n":{"until":"x","noted":3},"o":{"until":4},"p":7}})");
  EXPECT_EQ(mixed.notified, (InstantMap{{"a", 1}, {"d", -2}}));
  EXPECT_EQ(mixed.alarm_until, (InstantMap{{"m", meetings::kRang}}));
  EXPECT_EQ(mixed.alarm_noted, (InstantMap{{"m", 3}}));
}

}  // namespace
}  // namespace quorvel::reminders
