#pragma once
// The content lines of an iCalendar text: unfolding, and a line's name, parameters and value.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::ical {

// The logical lines of a text after unfolding; `lines` point into `buffer`.
struct UnfoldedLines {
  std::string buffer;
  std::vector<std::string_view> lines;
};

// Cuts the text at line feeds (one carriage return before each is dropped) and joins every
// line that begins with a space or a tab to the line before it, without its first character.
UnfoldedLines unfold_lines(std::string_view text);

// One content line split at its first colon outside double quotes. `name` is the name part up to
// its first semicolon, as written (compare it without regard to ASCII case).
struct PropertyLine {
  std::string_view name;
  std::string_view name_part;
  std::string_view value;
};
std::optional<PropertyLine> split_property(std::string_view line);

// Calls `fn` with every piece of `text` between the separators, empty pieces included.
template <typename Fn>
void for_each_piece(std::string_view text, char separator, Fn&& fn) {
  while (true) {
    const std::size_t at = text.find(separator);
    fn(text.substr(0, at));
    if (at == std::string_view::npos) return;
    text.remove_prefix(at + 1);
  }
}

// The value of the first parameter named `key` (any letter case) in a name part, quotes removed;
// a quoted value may hold semicolons and colons.
std::optional<std::string_view> find_param(std::string_view name_part, std::string_view key);

}  // namespace quorvel::ical
