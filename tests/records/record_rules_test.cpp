// The type rules, the defaults and the order of examination, the same in the value form and the
// text form (which adds a position).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "records/json.hpp"
#include "records/records_json.hpp"

namespace quorvel {
namespace {

// The message of reading text in the value form (parsed first) and in the text form, without position.
template <typename T>
std::string value_message(Result<T> (*read)(const json::Value&), std::string_view text) {
  // Parse failures get their own prefix, so a malformed test text cannot pass for a message of the
  // reader under test.
  auto v = json::parse(text);
  if (!v) return "parse: " + v.error();
  auto r = read(*v);
  return r ? "ok" : r.error();
}

// Strips the position so that one expected message can serve both forms. An error without a
// position is marked instead of passed through, which makes the comparison fail if the text form
// stops reporting where it failed.
template <typename T>
std::string text_message(Result<T> (*read)(std::string_view), std::string_view text) {
  auto r = read(text);
  if (r) return "ok";
  std::string e = r.error();
  // Searches from the end, because the message may quote input that contains the same words; only
  // the last occurrence starts the position.
  auto at = e.rfind(" at line ");
  return at == std::string::npos ? "no position: " + e : e.substr(0, at);
}

// Holds the members without braces and leaves out port on purpose. Cases must add it themselves,
// which also makes this string alone the test for a missing port.
const std::string kAccount = R"("id":"a","email":"e@x","host":"h","username":"u")";

// The member string may hold several members separated by commas. The message is written without a
// position, since the helpers return it that way.
struct RuleCase {
  const char* member;  // added to an account that has every other required member
  const char* message;
};

// Pins the exact boundary of each integer width and the wording on either side of it. Every case
// runs through both forms, so a rule changed in only one of them fails here.
TEST(TypeRules, ScalarsInBothForms) {
  // A whole number that fits an integer but not the field is an invalid value, such as 70000 for
  // u16. A number that was read as floating point is an invalid type even when it is whole: 1.0,
  // 1e3 and -0 are all refused. Integers are kept up to 18446744073709551615; one more, or one
  // below -9223372036854775808, becomes floating point, and the message changes with it.
  const RuleCase cases[] = {
      // u16
      {R"("port":993)", "ok"},
      {R"("port":65535)", "ok"},
      {R"("port":70000)", "invalid value: integer `70000`, expected u16"},
      {R"("port":-1)", "invalid value: integer `-1`, expected u16"},
      {R"("port":1.0)", "invalid type: floating point `1.0`, expected u16"},
      {R"("port":"993")", R"(invalid type: string "993", expected u16)"},
      // u32
      {R"("port":1,"uidValidity":4294967295)", "ok"},
      {R"("port":1,"uidValidity":4294967296)", "invalid value: integer `4294967296`, expected u32"},
      {R"("port":1,"lastUid":-1)", "invalid value: integer `-1`, expected u32"},
      {R"("port":1,"lastUid":-0)", "invalid type: floating point `-0.0`, expected u32"},
      {R"("port":1,"lastUid":true)", "invalid type: boolean `true`, expected u32"},
      // i64
      {R"("port":1,"lastSync":9223372036854775807)", "ok"},
      {R"("port":1,"lastSync":-9223372036854775808)", "ok"},
      {R"("port":1,"lastSync":9223372036854775808)",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"("port":1,"lastSync":18446744073709551615)",
       "invalid value: integer `18446744073709551615`, expected i64"},
      {R"("port":1,"lastSync":18446744073709551616)",
       "invalid type: floating point `1.8446744073709552e19`, expected i64"},
      {R"("port":1,"lastSync":-9223372036854775809)",
       "invalid type: floating point `-9.223372036854776e18`, expected i64"},
      {R"("port":1,"lastSync":1e3)", "invalid type: floating point `1000.0`, expected i64"},
      {R"("port":1,"lastSync":1.5)", "invalid type: floating point `1.5`, expected i64"},
      {R"("port":1,"lastSync":"5")", R"(invalid type: string "5", expected i64)"},
      {R"("port":1,"lastSync":null)", "invalid type: null, expected i64"},
      // bool
      {R"("port":1,"enabled":false)", "ok"},
      {R"("port":1,"enabled":null)", "invalid type: null, expected a boolean"},
      {R"("port":1,"enabled":1)", "invalid type: integer `1`, expected a boolean"},
      {R"("port":1,"enabled":"true")", R"(invalid type: string "true", expected a boolean)"},
      // text, null refused even where the field may be left out
      {R"("port":1,"lastError":null)", "invalid type: null, expected a string"},
      {R"("port":1,"lastError":[])", "invalid type: sequence, expected a string"},
      {R"("port":1,"lastError":{})", "invalid type: map, expected a string"},
      {R"("port":1,"lastError":-12)", "invalid type: integer `-12`, expected a string"},
  };
  for (const auto& c : cases) {
    std::string text = "{" + kAccount + "," + c.member + "}";
    EXPECT_EQ(value_message(mail_account_from_value, text), c.message) << text;
    EXPECT_EQ(text_message(mail_account_from_json, text), c.message) << text;
  }
}

// Integers are accepted where a double is expected, but not the reverse, and numeric strings are
// never converted. A task's recurrence is not optional, so null is refused here although leaving
// the member out is allowed. Errors inside nested lists and records come out unchanged, without
// naming the outer field.
TEST(TypeRules, NestedValuesInTheValueForm) {
  const std::string base = R"("id":"1","title":"t","dueAt":"2024-05-01","status":"pending")";
  const RuleCase cases[] = {
      {R"("progress":40)", "ok"},
      {R"("progress":"42.5")", R"(invalid type: string "42.5", expected f64)"},
      {R"("repeatEvery":30.0)", "invalid type: floating point `30.0`, expected i64"},
      {R"("completedDates":"2024-05-01")", R"(invalid type: string "2024-05-01", expected a sequence)"},
      {R"("completedDates":["2024-05-01",1])", "invalid type: integer `1`, expected a string"},
      {R"("recurrence":null)", "invalid type: null, expected struct RecurrenceDto"},
      {R"("recurrence":"weekly")", R"(invalid type: string "weekly", expected struct RecurrenceDto)"},
      {R"("recurrence":{"weekdays":[1,-1]})", "invalid value: integer `-1`, expected u32"},
      {R"("recurrence":["weekly",1,[1],"never","",0,"extra"])",
       "invalid length 7, expected fewer elements in array"},
  };
  for (const auto& c : cases) {
    std::string text = "{" + base + "," + c.member + "}";
    EXPECT_EQ(value_message(task_dto_from_value, text), c.message) << text;
  }
}

// The rule cases only show that limits are accepted; this one checks that the values arrive
// unchanged at the top of u16 and u32 and the bottom of i64, and that 40 becomes 40.0.
TEST(TypeRules, NumbersReadAsDoublesAndIntegers) {
  auto task = task_dto_from_value(
      *json::parse(R"({"id":"1","title":"t","dueAt":"d","status":"s","progress":40,"repeatEvery":-5})"));
  ASSERT_TRUE(task) << task.error();
  EXPECT_EQ(task->progress, 40.0);
  EXPECT_EQ(task->repeatEvery, -5);
  auto account = mail_account_from_json(
      "{" + kAccount + R"(,"port":65535,"uidValidity":4294967295,"lastSync":-9223372036854775808})");
  ASSERT_TRUE(account) << account.error();
  EXPECT_EQ(account->port, 65535);
  EXPECT_EQ(account->uidValidity, 4294967295u);
  EXPECT_EQ(account->lastSync, INT64_MIN);
}

// Only one missing field is named, and the order of the input has no influence on which. With id
// and status given, both title and dueAt are absent and title is reported, because it is declared
// first.
TEST(RequiredFields, TheFirstMissingInDeclarationOrderIsNamed) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"{}", "missing field `id`"},
      {R"({"status":"s","dueAt":"d","title":"t"})", "missing field `id`"},
      {R"({"id":"1","status":"s"})", "missing field `title`"},
      {R"({"id":"1","title":"t","dueAt":"d"})", "missing field `status`"},
      // Keys differ in case: unknown, skipped.
      {R"({"ID":"1","Title":"t","DueAt":"d","Status":"s"})", "missing field `id`"},
      // A wrong member is reported before a missing one.
      {R"({"id":5})", "invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_message(task_dto_from_value, c.text), c.message) << c.text;
  // The common account lacks just its port, so no other field can be named.
  EXPECT_EQ(text_message(mail_account_from_json, "{" + kAccount + "}"), "missing field `port`");
  EXPECT_EQ(text_message(mail_event_from_json, R"({"uid":"u","accountId":"a","subject":"s","link":"","start":"t"})"),
            "missing field `location`");
}

// With two wrong members, the one examined first decides the message, so the forms may disagree on
// the same input. Sorted, email comes before port and its 5 is reported; in the text, port comes
// first and its "x" is.
TEST(RequiredFields, ValueFormExaminesKeysInSortedOrderTextFormInTextOrder) {
  const std::string text = R"({"port":"x","id":"a","host":"h","username":"u","email":5})";
  EXPECT_EQ(value_message(mail_account_from_value, text), "invalid type: integer `5`, expected a string");
  EXPECT_EQ(text_message(mail_account_from_json, text), R"(invalid type: string "x", expected u16)");
}

// A left-out field must equal the one in a freshly constructed record, whichever shape the input
// had.
TEST(Defaults, LeftOutFieldsTakeTheirDefaults) {
  auto settings = settings_from_arg(*json::parse("{}"));
  ASSERT_TRUE(settings);
  EXPECT_EQ(*settings, SettingsDto{});
  EXPECT_EQ(*settings_from_arg(*json::parse("[]")), SettingsDto{});

  // The unknown member holds a nested object to show that skipping covers whole values.
  auto task = task_dto_from_value(*json::parse(R"({"id":"1","title":"t","dueAt":"d","status":"s","extra":{"x":[1]}})"));
  ASSERT_TRUE(task);
  EXPECT_EQ(task->recurrence, RecurrenceDto{});
  EXPECT_EQ(task->kind, "");
  EXPECT_TRUE(task->completedDates.empty());

  // enabled is true when left out, in every reader and form.
  const std::string five = R"(["a","e","h",993,"u"])";
  const std::string object = "{" + kAccount + R"(,"port":993})";
  // Runs the positional and the object account through both text and value readers. The array ends
  // after username, so everything checked in the loop comes from defaults rather than from input.
  for (const auto& account : {mail_account_from_json(five), mail_account_from_json(object),
                              mail_account_from_value_array(*json::parse(five)),
                              mail_account_from_value(*json::parse(object))}) {
    ASSERT_TRUE(account) << account.error();
    EXPECT_TRUE(account->enabled);
    EXPECT_EQ(account->category, "");
    EXPECT_EQ(account->lastSync, 0);
    EXPECT_EQ(account->uidValidity, 0u);
  }
  // An explicit false must survive; the default of true applies only when the member is absent.
  EXPECT_FALSE(mail_account_from_json("{" + kAccount + R"(,"port":993,"enabled":false})")->enabled);
}

// In an event null means no recurrence, unlike in a task, where it is an error. An empty object is
// a present recurrence with default values, so the two must not be folded together.
TEST(Defaults, OptionalRecordIsAbsentNotDefault) {
  auto none = cloud_event_from_value(*json::parse(R"({"uid":"u","subject":"s","start":"t","recurrence":null})"));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->recurrence.has_value());
  auto empty = cloud_event_from_value(*json::parse(R"({"uid":"u","subject":"s","start":"t","recurrence":{}})"));
  ASSERT_TRUE(empty);
  ASSERT_TRUE(empty->recurrence.has_value());
  EXPECT_EQ(*empty->recurrence, RecurrenceDto{});
  // Null is the only non-record value let through; a number still fails with the record's own type
  // error.
  EXPECT_EQ(value_message(cloud_event_from_value, R"({"uid":"u","subject":"s","start":"t","recurrence":5})"),
            "invalid type: integer `5`, expected struct RecurrenceDto");
}

}  // namespace
}  // namespace quorvel
