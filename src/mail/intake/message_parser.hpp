#pragma once
// What the mail panel needs of one raw message, read with GMime: the headers (RFC 2047 decoded),
// the first From address, the date, the Message-ID, the body text (text/plain, else the HTML as
// text) and the texts of its calendar parts. No network; the message is read from memory or from
// its file.
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::mail {

struct ParsedMessage {
  std::string message_id;               // without angle brackets; empty when there is none
  std::string from_name;
  std::string from_email;
  std::optional<std::string> subject;   // none when the message has no Subject
  std::optional<std::time_t> date;      // the Date as an instant; none when missing or unreadable
  std::string body;                     // valid UTF-8, untrimmed
  std::vector<std::string> calendars;   // the valid UTF-8 texts of the calendar parts, in part order
};

// None when the bytes are not a message at all (no header, empty input).
std::optional<ParsedMessage> parse_message(std::string_view bytes, bool with_parts);
// The same of the message in `file`, read from the file as the parser goes (its parts are not
// loaded whole); none also when the file cannot be opened.
std::optional<ParsedMessage> parse_message_file(const std::filesystem::path& file, bool with_parts);

// HTML as plain text: element text in document order, scripts and styles left out, blocks on lines of
// their own. Never loads anything.
std::string html_to_text(std::string_view html);

// `bytes` when they are valid UTF-8, else read as windows-1252.
std::string as_utf8(std::string_view bytes);

}  // namespace quorvel::mail
