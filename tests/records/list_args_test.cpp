// The list arguments read straight from their text against the reading through a parsed tree, on
// generated argument texts: both must give the same records or the same error text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "reminder_args.hpp"

namespace quorvel {
namespace {

using test::read_reminders;

Result<std::vector<CloudEvent>> read_events(const CommandArgs& args) {
  return args.required("events", cloud_event_list_from_value);
}

// Generates argument texts near the valid ones: each piece is usually right and sometimes of a
// wrong type, out of range, badly encoded, repeated, missing or cut short.
class ArgsGenerator {
 public:
  explicit ArgsGenerator(unsigned seed) : rng_(seed) {}

  std::string reminders() {
    std::vector<std::string> members = {"\"tasks\":" + list([this] { return task(); }),
                                        "\"settings\":" + settings()};
    if (chance(60)) members.push_back("\"meetingsDone\":" + (chance(10) ? "null" : list([this] { return text(); })));
    if (chance(10)) members.push_back("\"tasks\":" + list([this] { return task(); }));
    if (chance(10)) members.push_back("\"other\":" + any(3));
    return finish(members);
  }

  std::string events() {
    std::vector<std::string> members = {"\"events\":" + list([this] { return event(); })};
    if (chance(10)) members.push_back("\"events\":" + (chance(50) ? any(2) : list([this] { return event(); })));
    return finish(members);
  }

 private:
  bool chance(int percent) { return std::uniform_int_distribution<int>(0, 99)(rng_) < percent; }
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  template <typename T>
  const T& pick(const std::vector<T>& options) {
    return options[static_cast<std::size_t>(below(static_cast<int>(options.size())))];
  }

  std::string text() {
    static const std::vector<std::string> texts = {
        R"("")", R"("t-1")", R"("Revisar el informe trimestral de ventas")", R"("2026-05-10T09:30")",
        R"("pending")", R"("a\"b\\c\n\t")", R"("\u00e9t\u00E9")", R"("\ud83d\ude00")", "\"caf\xc3\xa9\"",
        // Badly formed: a lone surrogate, a byte that is no UTF-8, an unknown escape, a control byte.
        R"("\udc00")", "\"\xff\"", R"("\q")", "\"a\x01\"", R"("\ud83dx")"};
    if (chance(10)) return tricky_text();
    return chance(97) ? pick(std::vector<std::string>(texts.begin(), texts.begin() + 9)) : pick(texts);
  }

  // A well-formed string that the delimiting of the arrays must not misread: brackets, escaped quotes
  // and runs of escaped backslashes, often long enough to cross the scan's 64-byte blocks.
  std::string tricky_text() {
    static const std::vector<std::string> pieces = {"a", "[", "]",  "{",       "}",     R"(\")",      R"(\\)",
                                                    ",", ":", " ", R"(\u005d)", R"(\n)", "abcdefghij"};
    std::string out = "\"";
    const int n = below(40);
    for (int i = 0; i < n; ++i) out += pick(pieces);
    return out + "\"";
  }

  std::string number() {
    static const std::vector<std::string> numbers = {"0",    "7",      "42",     "-3",   "1.5",  "-0",
                                                     "1e3",  "2E-2",   "4294967296",     "65536",
                                                     "18446744073709551615", "18446744073709551616",
                                                     "-9223372036854775809", "1e400", "1e-400", "01", "1.", "-"};
    return chance(90) ? pick(std::vector<std::string>(numbers.begin(), numbers.begin() + 5)) : pick(numbers);
  }

  // Any value, nested at most `depth` deep.
  std::string any(int depth) {
    switch (below(depth > 0 ? 7 : 5)) {
      case 0: return "null";
      case 1: return chance(50) ? "true" : "false";
      case 2: return number();
      case 3:
      case 4: return text();
      case 5: return list([&] { return any(depth - 1); });
      default: return "{\"k\":" + any(depth - 1) + ",\"" + std::to_string(below(3)) + "\":" + any(depth - 1) + "}";
    }
  }

  // A member's value: mostly the expected kind, sometimes any value at all.
  std::string value(const std::string& expected) { return chance(94) ? expected : any(2); }

  template <typename Element>
  std::string list(Element element) {
    std::string out = "[";
    const int n = below(5);
    for (int i = 0; i < n; ++i) {
      if (i) out += chance(99) ? "," : " ";
      out += element();
      // Now and then a stray byte that unbalances the list or opens a string.
      if (chance(1)) out += pick(std::vector<std::string>{"]", "}", "[", "\"", "\\"});
    }
    if (chance(1)) out += ",";
    return out + "]";
  }

  // An object of the given members in a shuffled or the declared order, some left out, some
  // repeated, with strangers among them; or, now and then, the positional form.
  std::string record(std::vector<std::pair<std::string, std::string>> members) {
    if (chance(8)) {
      std::string out = "[";
      std::size_t n = static_cast<std::size_t>(below(static_cast<int>(members.size()) + 2));
      for (std::size_t i = 0; i < n; ++i) {
        if (i) out += ",";
        out += i < members.size() ? members[i].second : any(1);
      }
      return out + "]";
    }
    if (chance(30)) std::shuffle(members.begin(), members.end(), rng_);
    std::string out = "{";
    bool first = true;
    auto add = [&](const std::string& key, const std::string& v) {
      if (!first) out += ",";
      first = false;
      out += (chance(5) ? " \"" : "\"") + key + "\"" + (chance(5) ? " : " : ":") + v;
    };
    for (const auto& [key, v] : members) {
      if (chance(4)) continue;
      add(key, v);
      if (chance(2)) add(key, value(v));
      if (chance(3)) add(chance(50) ? "category" : "x\\u0041", any(2));
    }
    return out + "}";
  }

  std::string recurrence() {
    return record({{"freq", value(R"("weekly")")},
                   {"interval", value("1")},
                   {"weekdays", value("[1,3,5]")},
                   {"end", value(R"("never")")},
                   {"until", value(R"("2026-12-31")")},
                   {"count", value(number())}});
  }

  std::string task() {
    return record({{"id", value(text())},
                   {"kind", value(R"("task")")},
                   {"title", value(text())},
                   {"notes", value(text())},
                   {"dueAt", value(text())},
                   {"startAt", value(R"("")")},
                   {"progress", value(number())},
                   {"recurrence", chance(5) ? "null" : value(recurrence())},
                   {"repeatEvery", value(number())},
                   {"status", value(R"("pending")")},
                   {"completedDates", value(list([this] { return text(); }))},
                   {"link", value(text())}});
  }

  std::string settings() {
    if (chance(5)) return any(2);
    return record({{"workDays", value("[1,2,3,4,5]")},
                   {"workStart", value(R"("08:00")")},
                   {"notifyInWorkHoursOnly", value("true")},
                   {"meetingAlertMinutes", value(number())},
                   {"alarmSound", value(text())}});
  }

  std::string event() {
    return record({{"uid", value(text())},
                   {"recurrenceId", value(R"("")")},
                   {"subject", value(text())},
                   {"start", value(R"("2026-05-10T09:30")")},
                   {"recurrence", chance(40) ? "null" : value(recurrence())},
                   {"exdates", value(list([this] { return text(); }))},
                   {"sequence", value(number())},
                   {"cancelled", value("false")},
                   {"category", value(text())}});
  }

  // The object of members, now and then badly closed, cut short or followed by more.
  std::string finish(std::vector<std::string> members) {
    if (chance(20)) std::shuffle(members.begin(), members.end(), rng_);
    std::string out = chance(3) ? " {" : "{";
    for (std::size_t i = 0; i < members.size(); ++i) out += (i ? "," : "") + members[i];
    out += "}";
    if (chance(3)) out.resize(static_cast<std::size_t>(below(static_cast<int>(out.size()))));
    if (chance(2)) out += pick(std::vector<std::string>{" ", "\n", "x", "{}", ","});
    return out;
  }

  std::mt19937 rng_;
};

// Reads `text` both ways with `read`: through the tree of json::parse, and as the commands read it
// (read_command_args); returns what failed to agree, or "". Counts the texts both read into records
// in `read_oks`.
template <typename Read>
std::string compare(const std::string& text, Read read, int& read_oks) {
  using ReadResult = decltype(read(std::declval<const CommandArgs&>()));
  auto tree = json::parse(text);
  ReadResult old_way = tree ? read(CommandArgs("cmd", *tree)) : ReadResult(make_error(tree.error()));
  ReadResult new_way = read_command_args("cmd", text, read);
  if (old_way.ok() != new_way.ok()) return "one read failed: " + (old_way ? new_way.error() : old_way.error());
  if (!old_way) return old_way.error() == new_way.error() ? "" : "errors differ: " + old_way.error() + " | " + new_way.error();
  ++read_oks;
  return *old_way == *new_way ? "" : "the records differ";
}

TEST(ListArguments, ReadStraightFromTextTheyMatchTheTreeOnGeneratedArguments) {
  ArgsGenerator generate(20261216);
  int parsed = 0, unparsed = 0, inside_lists = 0, read_oks = 0;
  for (int i = 0; i < 4000; ++i) {
    const std::string text = i % 4 == 3 ? generate.events() : generate.reminders();
    const std::string differs =
        i % 4 == 3 ? compare(text, read_events, read_oks) : compare(text, read_reminders, read_oks);
    ASSERT_EQ(differs, "") << text;
    const bool parses = json::parse(text).ok();
    (parses ? parsed : unparsed)++;
    // Not JSON, though only inside the arrays, which are delimited first and checked later.
    if (!parses && json::parse_keeping_lists(text)) ++inside_lists;
  }
  // The generator reaches every side: texts that do not parse (also where only a list shows it),
  // that fail a reader, that read.
  EXPECT_GT(unparsed, 50);
  EXPECT_GT(inside_lists, 50);
  EXPECT_GT(parsed - read_oks, 300);
  EXPECT_GT(read_oks, 300);
  std::printf("%d texts parse, %d do not (%d only inside a list), %d read into records\n", parsed, unparsed,
              inside_lists, read_oks);
}

TEST(ListArguments, EdgesOfTheKeptTextsReadAsTheTreeReadsThem) {
  const std::string task = R"({"id":"1","title":"t","dueAt":"d","status":"s"})";
  const std::string deep = std::string(127, '[') + std::string(127, ']');
  const std::string too_deep = std::string(128, '[') + std::string(128, ']');
  const std::vector<std::string> cases = {
      // A repeated argument keeps its last value, whichever form each one took.
      R"({"tasks":[],"settings":{},"tasks":7})",
      R"({"tasks":7,"settings":{},"tasks":[)" + task + "]}",
      R"({"tasks":[7],"settings":{},"tasks":[]})",
      // A repeated field inside a task keeps the last value, as the tree does.
      R"({"tasks":[{"id":"1","title":"t","dueAt":"d","status":"s","id":"2"}],"settings":{}})",
      // A badly encoded text inside a member no record knows still fails the whole call.
      "{\"tasks\":[{\"id\":\"1\",\"title\":\"t\",\"dueAt\":\"d\",\"status\":\"s\",\"x\":\"\xff\"}],\"settings\":{}}",
      R"({"tasks":[{"id":"1","title":"t","dueAt":"d","status":"s","x":1e999}],"settings":{}})",
      // Nesting up to the limit passes, one more level fails.
      R"({"tasks":[],"settings":{},"other":)" + deep + "}",
      R"({"tasks":[],"settings":{},"other":)" + too_deep + "}",
      R"({"settings":{},"tasks":[)" + task + R"(,[ "2","k","t","n","d","s",0.5,["weekly",1,[1]],0,"pending",["x"],"l"]]})",
      R"([{"tasks":[]}])",
      "",
      // Inside a list, nesting counts from the arguments object.
      R"({"tasks":[{"id":"1","title":"t","dueAt":"d","status":"s","x":)" + std::string(125, '[') +
          std::string(125, ']') + "}],\"settings\":{}}",
      R"({"tasks":[{"id":"1","title":"t","dueAt":"d","status":"s","x":)" + std::string(126, '[') +
          std::string(126, ']') + "}],\"settings\":{}}",
      R"({"tasks":[],"settings":{},"meetingsDone":)" + std::string(127, '[') + std::string(127, ']') + "}",
      // Badly formed text inside a list answers with parse's error, wherever the readers stopped:
      // before a reader failed, after it, or in a list no reader takes or a later key replaced.
      R"({"tasks":[{"id":"1" "title":"t"}],"settings":{}})",
      R"({"tasks":[{"id":1}],"settings":7,"meetingsDone":["\ud800"]})",
      R"({"tasks":[],"settings":{},"other":[1 2]})",
      R"({"tasks":[1,],"settings":{},"tasks":[]})",
      R"({"tasks":[],"settings":{"workDays":[1,]}})",
      R"({"tasks":[],"settings":{},"meetingsDone":["a"]],"x":1})",
      R"({"tasks":[]],"settings":{}})",
      R"({"tasks":["]\"[\\"],"settings":{}})",
      // Quotes, escapes and brackets inside strings, across the scan's blocks, leave the bounds right.
      R"({"tasks":[{"id":")" + std::string(60, 'a') + R"(\\\"]]\\","title":"[","dueAt":"{","status":"\\"}],"settings":{}})",
      R"({"meetingsDone":[")" + std::string(62, 'b') + R"(\\\\"],"tasks":[],"settings":{}})",
      R"({"meetingsDone":[")" + std::string(63, 'b') + R"(\""],"tasks":[],"settings":{}})",
  };
  int read_oks = 0;
  for (const std::string& text : cases) EXPECT_EQ(compare(text, read_reminders, read_oks), "") << text;
  EXPECT_EQ(read_oks, 9);
}

}  // namespace
}  // namespace quorvel
