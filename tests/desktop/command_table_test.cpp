// The back end's command table and the page's (ui/src/shell/commands.ts) name the same commands with
// the same arguments, each optional on both sides or on neither.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "desktop/commands.hpp"
#include "desktop/dispatcher.hpp"

namespace quorvel::desktop {
namespace {

// Each command's argument keys, true for an optional one.
using Arguments = std::map<std::string, bool>;
using Table = std::map<std::string, Arguments>;

// Turns each tuple element into a key and its optional flag. A command without arguments gives an
// empty map, which is also what page_table leaves for one without args.
template <typename... A>
Arguments arguments_of(const std::tuple<A...>& args) {
  return std::apply([](const auto&... a) { return Arguments{{std::string(a.key), a.optional}...}; }, args);
}

// The parameter serves only to deduce the command types. emplace keeps the first of two equal
// names, so a duplicate makes the table smaller than the count the test asserts.
template <typename... C>
Table back_end_table(cmd::List<C...>) {
  Table table;
  (table.emplace(std::string(C::command_name), arguments_of(C::args)), ...);
  return table;
}

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Quotes get no special treatment, so the source must not hold comment marks inside string
// literals.
std::string without_comments(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 2) == "//") {
      // Stops on the newline itself, which is then copied below, so the lines around a comment do
      // not run together.
      i = text.find('\n', i);
      if (i == std::string_view::npos) break;
    } else if (text.substr(i, 2) == "/*") {
      i = text.find("*/", i);
      if (i == std::string_view::npos) break;
      ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

// The text inside the braces that open at text[at], or none when they do not close.
std::optional<std::string_view> inside_braces(std::string_view text, std::size_t at) {
  int depth = 0;
  for (std::size_t i = at; i < text.size(); ++i) {
    if (text[i] == '{') ++depth;
    // Inner pairs only change the depth; the brace that brings it back to 0 ends the text: {a{b}c}
    // gives a{b}c.
    if (text[i] == '}' && --depth == 0) return text.substr(at + 1, i - at - 1);
  }
  return std::nullopt;
}

struct Member {
  std::string name;
  bool optional = false;
  // A view into the text that was parsed, which must outlive the member; the name is a copy.
  std::string_view type;
};

// The members of an object type's body, at its own level: `name: type;` or `name?: type;`.
std::vector<Member> members(std::string_view body) {
  std::vector<Member> out;
  int depth = 0;
  std::size_t start = 0;
  // Runs one step past the end so that a last member without a semicolon is cut off too.
  for (std::size_t i = 0; i <= body.size(); ++i) {
    if (i < body.size() && body[i] == '{') ++depth;
    if (i < body.size() && body[i] == '}') --depth;
    // Only a semicolon outside nested braces ends a member: "a: {x: T; y: U}; b?: V" gives a and
    // b.
    if (i < body.size() && (body[i] != ';' || depth != 0)) continue;
    const std::string_view piece = trim(body.substr(start, i - start));
    start = i + 1;
    if (piece.empty()) continue;
    // The first colon ends the name, so colons within a nested type stay in the type.
    const auto colon = piece.find(':');
    std::string_view name = trim(piece.substr(0, colon));
    Member m;
    m.optional = name.ends_with('?');
    if (m.optional) name.remove_suffix(1);
    m.name = std::string(name);
    m.type = colon == std::string_view::npos ? std::string_view() : trim(piece.substr(colon + 1));
    out.push_back(std::move(m));
  }
  return out;
}

// The `Commands` interface of commands.ts: each command's `args`, `None` for none.
Table page_table(std::string_view source) {
  // Has to live until the table is built, since the bodies and types below are views into it.
  const std::string text = without_comments(source);
  const auto at = text.find("export interface Commands {");
  if (at == std::string::npos) return {};
  const auto interface_body = inside_braces(text, text.find('{', at));
  if (!interface_body) return {};
  Table table;
  for (const Member& command : members(*interface_body)) {
    // Creates the entry before looking at the type, so a command without arguments still counts as
    // known to the page.
    Arguments& arguments = table[command.name];
    const auto shape = inside_braces(command.type, 0);
    if (!shape) continue;
    for (const Member& part : members(*shape)) {
      if (part.name != "args" || part.type == "None") continue;
      const auto args = inside_braces(part.type, 0);
      if (!args) {
        arguments["args of type " + std::string(part.type)] = false;  // fails the comparison, naming it
        continue;
      }
      for (const Member& arg : members(*args)) arguments[arg.name] = arg.optional;
    }
  }
  return table;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(CommandTable, ThePageAndTheBackEndKnowTheSameCommandsWithTheSameArguments) {
  const std::string source = read_file(std::string(QUORVEL_SOURCE_DIR) + "/ui/src/shell/commands.ts");
  // A file that cannot be opened reads as empty and is caught here.
  ASSERT_FALSE(source.empty());
  const Table page = page_table(source);
  const Table back_end = back_end_table(cmd::All{});
  ASSERT_EQ(back_end.size(), Dispatcher::kCommandCount);
  // This pass finds commands the page lacks or describes differently; the second finds those only
  // the page has. If the interface was not recognized, the page's table is empty and every command
  // fails here.
  for (const auto& [name, arguments] : back_end) {
    const auto it = page.find(name);
    if (it == page.end()) {
      ADD_FAILURE() << name << " is not in commands.ts";
      continue;
    }
    EXPECT_EQ(it->second, arguments) << name << ": the page's arguments (key, optional) differ";
  }
  for (const auto& [name, arguments] : page) {
    EXPECT_TRUE(back_end.count(name)) << name << " is in commands.ts but not in the back end's table";
  }
}

}  // namespace
}  // namespace quorvel::desktop
