// The positional form, duplicates, positions of the text form, optional records in text, and the
// list and file readers.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "records/json.hpp"
#include "records/records_json.hpp"

namespace quorvel {
namespace {

// Reduces a result to one string, "ok" or the error text, so a single comparison covers success
// and failure and a failed test prints the actual error. The value itself is dropped, which lets
// one helper serve every record type; tests that care about field values read them separately.
template <typename T>
std::string message(const Result<T>& r) {
  return r ? "ok" : r.error();
}

// Dereferences the parse result without a check, so the text must be valid JSON; only errors of
// the list reader can show up in the returned string.
std::string tasks_message(std::string_view text) { return message(task_list_from_value(*json::parse(text))); }

// A short array is accepted once its required positions are filled. The length in the message is
// the zero-based position of the first required element that is absent, not the number of elements
// given: ["1"] has one element but reports 2, because position 1 may be left out and position 2
// may not.
TEST(PositionalForm, ValueFormLengths) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Ten elements are the shortest accepted row here, since the status at position 9 is the last
  // required one. On the long side the message does give the real count, 13 for thirteen elements.
  const Case cases[] = {
      {"[[]]", "invalid length 0, expected struct TaskDto with 12 elements"},
      {R"([["1"]])", "invalid length 2, expected struct TaskDto with 12 elements"},
      {R"([["1","task"]])", "invalid length 2, expected struct TaskDto with 12 elements"},
      {R"([["1","task","t","n"]])", "invalid length 4, expected struct TaskDto with 12 elements"},
      {R"([["1","task","t","n","d","",0,{},0]])", "invalid length 9, expected struct TaskDto with 12 elements"},
      {R"([["1","task","t","n","d","",0,{},0,"pending"]])", "ok"},
      {R"([["1","task","t","n","d","",0,{},0,"pending",[],"l"]])", "ok"},
      {R"([["1","task","t","n","d","",0,{},0,"pending",[],"l","x"]])",
       "invalid length 13, expected fewer elements in array"},
      // An element error comes before the length error.
      {R"([["1","task","t","n","d","",0,{},0.5,"pending",[],"l","x"]])",
       "invalid type: floating point `0.5`, expected i64"},
      {R"([5])", "invalid type: integer `5`, expected struct TaskDto"},
      {R"({})", "invalid type: map, expected a sequence"},
  };
  for (const auto& c : cases) EXPECT_EQ(tasks_message(c.text), c.message) << c.text;

  // The nested recurrence is positional too and may itself be short: two elements fill freq and
  // interval. The outer array stops at ten elements, so link, which comes after them, must come
  // back empty.
  auto task = task_list_from_value(*json::parse(R"([["1","task","t","n","d","",12.5,["daily",2],0,"pending"]])"));
  ASSERT_TRUE(task);
  EXPECT_EQ((*task)[0].progress, 12.5);
  EXPECT_EQ((*task)[0].recurrence.freq, "daily");
  EXPECT_EQ((*task)[0].recurrence.interval, 2);
  EXPECT_EQ((*task)[0].link, "");

  EXPECT_EQ(message(mail_account_from_value_array(*json::parse(R"(["a","b"])"))),
            "invalid length 2, expected struct MailAccount with 11 elements");
  // Nine well-typed elements, so the length is the only thing left to object to. The first is an
  // empty array, which stands for a nested record or list with nothing filled in.
  EXPECT_EQ(message(settings_from_arg(*json::parse("[[],\"\",\"\",false,false,0,\"\",\"\",1]"))),
            "invalid length 9, expected fewer elements in array");
  EXPECT_EQ(message(cloud_event_from_value_array(*json::parse(R"(["u"])"))),
            "invalid length 2, expected struct CloudEvent with 15 elements");

  // Six elements reach exactly as far as start, at position 5. What follows keeps its default: an
  // empty startUtc, an absent recurrence and false flags.
  auto event = cloud_event_from_value_array(*json::parse(R"(["u","r","s","l","k","2024-05-01T10:00"])"));
  ASSERT_TRUE(event) << event.error();
  EXPECT_EQ(event->start, "2024-05-01T10:00");
  EXPECT_EQ(event->startUtc, "");
  EXPECT_FALSE(event->recurrence.has_value());
  EXPECT_FALSE(event->cancelled || event->declined);
}

// Feeds {} and [] to each reader to pin which shape it takes. A reader of the wrong shape answers
// with an invalid type before it looks at any field, while one of the right shape goes on to
// complain about a missing field or length, or succeeds when nothing is required.
TEST(ValueReaders, EachReadsTheShapeItIsNamedFor) {
  using Reader = std::function<std::string(const json::Value&)>;
  // Wraps readers with different result types into one function type so they fit in one table. The
  // parameter type is deduced from the reader's name, so this works only while that name is not
  // overloaded.
  const auto of = [](auto read) -> Reader { return [read](const json::Value& v) { return message(read(v)); }; };
  struct Case {
    const char* reader;
    Reader read;
    std::string from_object;  // the answer for {}
    std::string from_array;   // the answer for []
  };
  const Case cases[] = {
      {"recurrence_from_value", of(recurrence_from_value), "ok", "invalid type: sequence, expected struct RecurrenceDto"},
      {"recurrence_from_value_array", of(recurrence_from_value_array), "invalid type: map, expected struct RecurrenceDto",
       "ok"},
      {"recurrence_from_any_value", of(recurrence_from_any_value), "ok", "ok"},
      {"task_dto_from_value", of(task_dto_from_value), "missing field `id`",
       "invalid type: sequence, expected struct TaskDto"},
      {"task_dto_from_value_array", of(task_dto_from_value_array), "invalid type: map, expected struct TaskDto",
       "invalid length 0, expected struct TaskDto with 12 elements"},
      {"settings_from_value", of(settings_from_value), "ok", "invalid type: sequence, expected struct SettingsDto"},
      {"settings_from_value_array", of(settings_from_value_array), "invalid type: map, expected struct SettingsDto",
       "ok"},
      {"settings_from_arg", of(settings_from_arg), "ok", "ok"},
      {"meeting_from_any_value", of(meeting_from_any_value), "missing field `id`",
       "invalid length 0, expected struct MeetingDto with 7 elements"},
      {"cloud_event_from_value", of(cloud_event_from_value), "missing field `uid`",
       "invalid type: sequence, expected struct CloudEvent"},
      {"cloud_event_from_value_array", of(cloud_event_from_value_array), "invalid type: map, expected struct CloudEvent",
       "invalid length 0, expected struct CloudEvent with 15 elements"},
      {"mail_account_from_value", of(mail_account_from_value), "missing field `id`",
       "invalid type: sequence, expected struct MailAccount"},
      {"mail_account_from_value_array", of(mail_account_from_value_array),
       "invalid type: map, expected struct MailAccount", "invalid length 0, expected struct MailAccount with 11 elements"},
      {"mail_account_from_any_value", of(mail_account_from_any_value), "missing field `id`",
       "invalid length 0, expected struct MailAccount with 11 elements"},
  };
  for (const auto& c : cases) {
    // Both expectations below compare plain messages, so the trace is what tells which reader
    // failed.
    SCOPED_TRACE(c.reader);
    EXPECT_EQ(c.read(*json::parse("{}")), c.from_object);
    EXPECT_EQ(c.read(*json::parse("[]")), c.from_array);
  }
}

// The text form stops after the last field instead of counting what is left, so an eighth meeting
// element gives "trailing characters" where the value form would give an invalid length. The
// columns are part of the contract and are counted from 1.
TEST(PositionalForm, TextFormLengthsAndTrailingElements) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Seven three-character elements with their commas end at column 28, so the comma after "g" is
  // column 29 and the next character column 30. If that is a bracket, the complaint is a trailing
  // comma; if it is another element, trailing characters. Spaces before the bracket move the
  // position to the bracket itself, column 33. When the text simply ends after the comma, the
  // position is the last character read, column 29.
  const Case cases[] = {
      {R"([])", "invalid length 0, expected struct MeetingDto with 7 elements at line 1 column 2"},
      {R"(["1","s"])", "invalid length 2, expected struct MeetingDto with 7 elements at line 1 column 9"},
      {R"(["1","s","t"])", "ok"},
      {R"(["a","b","c","d","e","f","g"])", "ok"},
      {R"(["a","b","c","d","e","f","g","h"])", "trailing characters at line 1 column 30"},
      {R"(["a","b","c","d","e","f","g",])", "trailing comma at line 1 column 30"},
      {R"(["a","b","c","d","e","f","g" ,  ])", "trailing comma at line 1 column 33"},
      {R"(["a","b","c","d","e","f","g",)", "trailing characters at line 1 column 29"},
      {R"(["a","b","c")", "EOF while parsing a list at line 1 column 12"},
      {R"(["a","b" "c"])", "expected `,` or `]` at line 1 column 10"},
      {R"(["a","b",])", "trailing comma at line 1 column 10"},
      {R"("a")", "invalid type: string \"a\", expected struct MeetingDto at line 1 column 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(message(meeting_from_json(c.text)), c.message) << c.text;

  // The closing bracket is the thirteenth character, and the length error points there because the
  // array has to end before the missing position is known.
  EXPECT_EQ(message(mail_event_from_json(R"(["u","a","s"])")),
            "invalid length 3, expected struct MailEvent with 12 elements at line 1 column 13");
  EXPECT_EQ(message(outlook_export_from_json("[]")), "ok");
  // The six recurrence fields end at column 28, so the extra "x" starts at column 30.
  EXPECT_EQ(message(recurrence_from_json(R"(["weekly",1,[1],"never","",0,"x"])")),
            "trailing characters at line 1 column 30");
}

// A missing field is reported at the closing brace, since only then is it known to be absent. A
// duplicate is reported at the end of its second key, before the value is read.
TEST(TextForm, PositionsOfRecordErrors) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Scalars of a wrong type are reported where they end, but an array is reported before its
  // bracket is consumed: with start at the same place, 7 gives column 33 and [] gives column 32.
  // Skipped members are still checked for syntax, so the broken nul inside "x" fails at column 52,
  // the first character that does not fit. Empty input has column 0, and a newline restarts the
  // column count.
  const Case cases[] = {
      {"{}", "missing field `id` at line 1 column 2"},
      {"  {\n}  ", "missing field `id` at line 2 column 1"},
      {R"({"id":"a","id":"b","subject":"s","start":"t"})", "duplicate field `id` at line 1 column 14"},
      {R"({"id":"a","subject":"s","start":7})", "invalid type: integer `7`, expected a string at line 1 column 33"},
      {R"({"id":"a","subject":"s","start":[]})", "invalid type: sequence, expected a string at line 1 column 32"},
      {R"({"id":"a","subject":"s"})", "missing field `start` at line 1 column 24"},
      {R"({"id":"a","subject":"s","start":"t","x":[1,{"y":nul]})", "expected ident at line 1 column 52"},
      {R"({"id":"a","subject":"s","start":"t","x":[1,]})", "trailing comma at line 1 column 44"},
      {R"({"id":"a","subject":"s","start":"t"} {})", "trailing characters at line 1 column 38"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {" \n ", "EOF while parsing a value at line 2 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(message(meeting_from_json(c.text)), c.message) << c.text;
}

TEST(TextForm, KeysMatchAfterEscapesAndUnknownMembersAreSkipped) {
  auto m = meeting_from_json(
      R"({"\u0069d":"1","Subject":"no","subject":"s","start":"t","skip":{"a":[1,2.5e3,null,"\"x\""]}})");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->id, "1");
  EXPECT_EQ(m->subject, "s");
  EXPECT_EQ(m->location, "");
}

// The same text goes through both routes. Reading directly sees the second id key end at column 40
// and refuses it; going through a parsed value ends with the later "b" and no error, so the two
// forms are not interchangeable for such input.
TEST(Duplicates, TextRejectsArgumentValueKeepsTheLast) {
  const std::string text = R"({"id":"a","subject":"s","start":"t","id":"b"})";
  EXPECT_EQ(message(meeting_from_json(text)), "duplicate field `id` at line 1 column 40");
  auto from_args = meeting_from_any_value(*json::parse(text));
  ASSERT_TRUE(from_args);
  EXPECT_EQ(from_args->id, "b");
}

// The prefix is 40 characters, so column 168 is the 128th opening bracket. The limit has to fire
// there, before the reader finds that the brackets are never closed; 127 balanced brackets still
// pass.
TEST(TextForm, NestingIsLimitedInRecordsAndSkippedMembers) {
  std::string skipped = R"({"id":"a","subject":"s","start":"t","x":)" + std::string(200, '[');
  EXPECT_EQ(message(meeting_from_json(skipped)), "recursion limit exceeded at line 1 column 168");
  std::string within = R"({"id":"a","subject":"s","start":"t","x":)" + std::string(127, '[') +
                       std::string(127, ']') + "}";
  EXPECT_EQ(message(meeting_from_json(within)), "ok");
}

// An absent member and null both leave the optional empty, whereas {} yields a present record with
// default values. Callers can therefore tell an event without a rule from one whose rule was left
// blank.
TEST(OptionalRecordText, NullNoRuleAndObjectARule) {
  const std::string base = R"("uid":"u","accountId":"a","subject":"s","location":"","link":"","start":"t")";
  auto without = mail_event_from_json("{" + base + "}");
  auto null = mail_event_from_json("{" + base + R"(,"recurrence": null})");
  auto empty = mail_event_from_json("{" + base + R"(,"recurrence":{}})");
  // All three results are checked before they are dereferenced below.
  ASSERT_TRUE(without && null && empty);
  EXPECT_FALSE(without->recurrence.has_value());
  EXPECT_FALSE(null->recurrence.has_value());
  ASSERT_TRUE(empty->recurrence.has_value());
  EXPECT_EQ(*empty->recurrence, RecurrenceDto{});

  struct Case {
    const char* member;
    const char* message;
  };
  // With the opening brace, the base and a comma, the value of recurrence starts at column 91. A
  // word beginning with n is matched against null letter by letter, so none fails at its second
  // letter, column 92, and nul at the brace after it, column 94. The string is reported at its
  // closing quote, column 98.
  const Case cases[] = {
      {R"("recurrence":nul})", "expected ident at line 1 column 94"},
      {R"("recurrence":none})", "expected ident at line 1 column 92"},
      {R"("recurrence":"weekly"})", "invalid type: string \"weekly\", expected struct RecurrenceDto at line 1 column 98"},
      {R"("recurrence":["daily",1,[8]],"exdates":["2024-05-01"]})", "ok"},
  };
  // The closing brace is part of each member string, so only the opening one is added here.
  for (const auto& c : cases)
    EXPECT_EQ(message(mail_event_from_json("{" + base + "," + c.member)), c.message) << c.member;

  // Text that ends inside null is an unexpected end, while a wrong letter is a bad word. The
  // reader of a plain record, last below, refuses null altogether.
  EXPECT_FALSE(optional_recurrence_from_json("  null ")->has_value());
  EXPECT_EQ(message(optional_recurrence_from_json("nu")), "EOF while parsing a value at line 1 column 2");
  EXPECT_EQ(message(optional_recurrence_from_json("nope")), "expected ident at line 1 column 2");
  EXPECT_EQ(optional_recurrence_from_json(R"({"freq":"weekly"})")->value().freq, "weekly");
  EXPECT_EQ(message(recurrence_from_json("null")), "invalid type: null, expected struct RecurrenceDto at line 1 column 4");
}

// One bad element gives an error instead of a shortened list. Positions count from the start of
// the whole text, not of the element: the second meeting ends, without its subject, at column 48.
TEST(ListReaders, TheFirstFailingElementFailsTheWholeList) {
  EXPECT_TRUE(meeting_list_from_json(" [ ] ")->empty());
  EXPECT_EQ(message(meeting_list_from_json(R"([{"id":"1","subject":"s","start":"t"}] x)")),
            "trailing characters at line 1 column 40");
  EXPECT_EQ(message(meeting_list_from_json(R"([{"id":"1","subject":"s","start":"t"},{"id":"2"}])")),
            "missing field `subject` at line 1 column 48");
  EXPECT_EQ(message(meeting_list_from_json("{}")), "invalid type: map, expected a sequence at line 1 column 0");

  // Object and positional elements may be mixed in one list, as each element's shape is judged on
  // its own.
  auto meetings = meeting_list_from_json(R"([{"id":"1","subject":"s","start":"t"},["2","s2","t2","room"]])");
  ASSERT_TRUE(meetings);
  ASSERT_EQ(meetings->size(), 2u);
  EXPECT_EQ((*meetings)[1].location, "room");

  // Two identical accounts stay two entries; the list reader does not merge equal ids. The third
  // call leaves host out of the second account, whose brace is column 109.
  const std::string account = R"({"id":"a","email":"e","host":"h","port":993,"username":"u"})";
  EXPECT_TRUE(mail_account_list_from_json("[]")->empty());
  EXPECT_EQ(mail_account_list_from_json("[" + account + "," + account + "]")->size(), 2u);
  EXPECT_EQ(message(mail_account_list_from_json(
                "[" + account + R"(,{"id":"b","email":"e","port":993,"username":"u"}])")),
            "missing field `host` at line 1 column 109");

  // Lists read from a parsed value fail the same way but carry no position, since the value no
  // longer knows its place in the text.
  EXPECT_EQ(tasks_message(R"([{"id":"1","title":"t","dueAt":"d","status":"s"},{"id":"2","title":"t","dueAt":"d"}])"),
            "missing field `status`");
  EXPECT_EQ(message(cloud_event_list_from_value(*json::parse(R"([{"uid":"u","subject":"s","start":"t"},"x"])"))),
            "invalid type: string \"x\", expected struct CloudEvent");
  EXPECT_EQ(cloud_event_list_from_value(*json::parse(R"([{"uid":"u","subject":"s","start":"t"},["v","","s","","","t"]])"))->size(), 2u);
}

// Keys inside events are data, so a repeated "k" replaces the earlier event, but events itself is
// a field of the record and may appear only once.
TEST(LegacyStore, EventsMapInEveryForm) {
  const std::string event = R"({"uid":"u","accountId":"a","subject":"s","location":"","link":"","start":"t"})";
  // Four ways to hold no events: the field left out, an empty map, an empty positional array, and
  // only unknown members.
  for (const char* empty : {"{}", R"({"events":{}})", "[]", R"( {"other": [1, {"a": 2}]} )"})
    EXPECT_TRUE(legacy_store_from_json(empty)->events.empty()) << empty;

  auto two = legacy_store_from_json(R"({"events":{"k1":)" + event + R"(,"k2":)" + event + "}}");
  ASSERT_TRUE(two) << two.error();
  EXPECT_EQ(two->events.size(), 2u);

  auto repeated = legacy_store_from_json(R"({"events":{"k":)" + event + R"(,"k":{"uid":"later","accountId":"a","subject":"s","location":"","link":"","start":"t"}}})");
  ASSERT_TRUE(repeated) << repeated.error();
  ASSERT_EQ(repeated->events.size(), 1u);
  EXPECT_EQ(repeated->events.at("k").uid, "later");

  EXPECT_EQ(message(legacy_store_from_json(R"({"events":[]})")),
            "invalid type: sequence, expected a map at line 1 column 10");
  EXPECT_EQ(message(legacy_store_from_json(R"({"events":{},"events":{}})")),
            "duplicate field `events` at line 1 column 21");
  EXPECT_EQ(message(legacy_store_from_json(R"({"events":{"k1":)" + event + R"(,"k2":{"uid":"u"}}})")),
            "missing field `accountId` at line 1 column 110");
  // In positional form the events map is the first element of the outer array.
  EXPECT_EQ(legacy_store_from_json("[" + std::string(R"({"k":)") + event + "}]")->events.size(), 1u);
}

// Calendars are matched by key in an object, in whatever order, but by position in an array, where
// path comes before store.
TEST(OutlookExportText, CalendarsByKeyOrPosition) {
  for (const char* empty : {"{}", "[]", R"({"accounts":[],"calendars":[]})"}) {
    auto e = outlook_export_from_json(empty);
    ASSERT_TRUE(e) << empty;
    EXPECT_TRUE(e->accounts.empty() && e->calendars.empty());
  }
  auto e = outlook_export_from_json(
      R"({"version":2,"accounts":["me@x.com"],"calendars":[{"store":"S","path":"C:\\a.ics","n":1},["C:\\b.ics","T"]]})");
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(e->accounts, std::vector<std::string>{"me@x.com"});
  ASSERT_EQ(e->calendars.size(), 2u);
  // The extra parentheses keep the macro from splitting the braced value at its comma.
  EXPECT_EQ(e->calendars[0], (ExportedCalendar{"C:\\a.ics", "S"}));
  EXPECT_EQ(e->calendars[1], (ExportedCalendar{"C:\\b.ics", "T"}));

  EXPECT_EQ(message(outlook_export_from_json(R"({"calendars":[{"path":"p"}]})")),
            "missing field `store` at line 1 column 26");
  // One element fills path, so the missing store is reported as length 1.
  EXPECT_EQ(message(outlook_export_from_json(R"({"calendars":[["p"]]})")),
            "invalid length 1, expected struct ExportedCalendar with 2 elements at line 1 column 19");
  EXPECT_EQ(message(exported_calendar_list_from_json(R"([["p","s"],{"path":"q","store":"t"}])")), "ok");
}

}  // namespace
}  // namespace quorvel
