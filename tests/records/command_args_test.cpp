/*
 * Checks how a command's arguments are turned from JSON text into records, and which error text a
 * failed call gives. The first test goes through read_command_args with the text itself; the
 * second parses the text first, hands the tree to CommandArgs and asks it for one argument. In
 * both, the expected failures name the argument and the command before the cause.
 */
#include <gtest/gtest.h>

#include <string>

#include "reminder_args.hpp"

namespace quorvel {
namespace {

// Reads the arguments of update_reminders from their text the way its command does.
Result<test::Reminders> read_update_reminders(std::string_view args_text) {
  return read_command_args("update_reminders", args_text, test::read_reminders);
}

// Arguments are read in the order tasks, settings, meetingsDone. The text {} lacks two required
// ones, yet the error names tasks alone.
TEST(CommandArgs, ArgumentsAreReadInOrderAndTheFirstFailureIsTheCallsError) {
  const std::string task = R"({"id":"1","title":"t","dueAt":"2024-05-01","status":"pending"})";
  struct Case {
    std::string args;
    const char* error;
  };
  // An empty error means the call must succeed. Null counts as absent for meetingsDone, but is an
  // error for settings and for a task's recurrence, which may otherwise be left out. An unknown
  // key such as other is passed over.
  const Case cases[] = {
      {"{}", "invalid args `tasks` for command `update_reminders`: command update_reminders missing required key tasks"},
      {R"({"settings":{}})",
       "invalid args `tasks` for command `update_reminders`: command update_reminders missing required key tasks"},
      {R"({"tasks":[]})",
       "invalid args `settings` for command `update_reminders`: command update_reminders missing required key settings"},
      {R"({"tasks":[{"id":"1","title":"t","dueAt":"d"}],"settings":"x"})",
       "invalid args `tasks` for command `update_reminders`: missing field `status`"},
      {R"({"tasks":[{"id":"1","title":"t","dueAt":"d","status":"s","recurrence":null}],"settings":{}})",
       "invalid args `tasks` for command `update_reminders`: invalid type: null, expected struct RecurrenceDto"},
      {R"({"tasks":[],"settings":"dark"})",
       R"(invalid args `settings` for command `update_reminders`: invalid type: string "dark", expected struct SettingsDto)"},
      {R"({"tasks":[],"settings":null})",
       "invalid args `settings` for command `update_reminders`: invalid type: null, expected struct SettingsDto"},
      {R"({"tasks":[],"settings":{"workDays":[1,-1]}})",
       "invalid args `settings` for command `update_reminders`: invalid value: integer `-1`, expected u32"},
      {R"({"tasks":[],"settings":{},"meetingsDone":[7]})",
       "invalid args `meetingsDone` for command `update_reminders`: invalid type: integer `7`, expected a string"},
      {R"({"tasks":[],"settings":{}})", ""},
      {R"({"tasks":[],"settings":{},"meetingsDone":null})", ""},
      {R"({"tasks":[)" + task + R"(],"settings":[[1,2]],"meetingsDone":["m|2024-05-01"],"other":1})", ""},
  };
  for (const auto& c : cases) {
    auto r = read_update_reminders(c.args);
    EXPECT_EQ(r ? "" : r.error(), c.error) << c.args;
  }
  // Settings are given here by position instead of by name: the outer array holds the fields in
  // order, so its first element [1,2] becomes workDays.
  auto r = read_update_reminders(R"({"tasks":[)" + task + R"(],"settings":[[1,2]],"meetingsDone":["m"]})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->tasks.size(), 1u);
  EXPECT_EQ(r->settings.workDays, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(r->done, std::vector<std::string>{"m"});
}

TEST(CommandArgs, ARepeatedKeyInTheArgumentTextKeepsTheLastValue) {
  auto parsed = json::parse(
      R"({"account":{"id":"first","email":"e","host":"h","port":993,"username":"u","id":"second"}})");
  ASSERT_TRUE(parsed);
  CommandArgs args("mail_save_account", *parsed);
  auto account = args.required("account", mail_account_from_any_value);
  ASSERT_TRUE(account) << account.error();
  EXPECT_EQ(account->id, "second");
  // A second read of the same argument must succeed too, so required may not use up the value it
  // reads.
  EXPECT_EQ(args.required("account", mail_account_from_any_value).ok(), true);
  EXPECT_EQ(CommandArgs("mail_save_account", *json::parse(R"({"account":7})")).required("account", mail_account_from_any_value).error(),
            "invalid args `account` for command `mail_save_account`: invalid type: integer `7`, expected struct MailAccount");
}

}  // namespace
}  // namespace quorvel
