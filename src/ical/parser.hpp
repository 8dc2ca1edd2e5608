#pragma once
// Reads the VEVENT components of an iCalendar text into MailEvent records.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.hpp"

namespace quorvel::ical {

// The logical lines of a text after unfolding; `lines` point into `buffer`.
struct UnfoldedLines {
  std::string buffer;
  std::vector<std::string_view> lines;
};

// Cuts the text at line feeds (one carriage return before each is dropped) and joins every
// line that begins with a space or a tab to the line before it, without its first character.
UnfoldedLines unfold_lines(std::string_view text);

// One content line split at its first colon. `name` is the name part up to its first
// semicolon, as written (compare it without regard to ASCII case).
struct PropertyLine {
  std::string_view name;
  std::string_view name_part;
  std::string_view value;
};
std::optional<PropertyLine> split_property(std::string_view line);

// Every event of the text, in the order its END:VEVENT lines stand; never fails.
std::vector<MailEvent> parse_ics(std::string_view text, std::string_view account_id);

// Backslash escapes of text values; escaped line breaks become single spaces.
std::string ics_unescape(std::string_view text);

// A DATE or DATE-TIME as local "%Y-%m-%dT%H:%M"; UTC values are converted to local time.
std::optional<std::string> parse_ics_datetime(std::string_view value);

// The day "%Y-%m-%d" of parse_ics_datetime(value).
std::optional<std::string> date_key(std::string_view value);

// Appends the day key of each comma-separated piece of `value`; unreadable pieces are skipped.
void exdate_keys(std::string_view value, std::vector<std::string>& keys);

// The PARTSTAT parameter of a property's name part, upper-cased.
std::optional<std::string> partstat_param(std::string_view name_part);

// A repetition rule in the form the meeting list understands, or absent when it cannot say it.
std::optional<RecurrenceDto> parse_rrule(std::string_view value);

}  // namespace quorvel::ical
