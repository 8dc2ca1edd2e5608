#pragma once
// The read side of the mail store for the mail panel: the searchable, paged message list, one
// message with its body, and the folder names. Each call works on a connection of its own.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mail/store/sqlite.hpp"
#include "records/records.hpp"
#include "records/result.hpp"

namespace quorvel::mail {

struct MessageQuery {
  std::optional<std::string> account_id;
  std::optional<std::string> folder;  // a display name
  std::optional<std::string> text;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
};

// The LIKE pattern of a search text: "%" + trimmed, folded text (search_fold.hpp) + "%", or "" for
// none; the searched columns are folded alike.
// "%" and "_" stay wildcards as the user typed them; the pattern is always a bound parameter.
std::string search_pattern(const std::optional<std::string>& text);
// 200 when none, else clamped to 1..1000.
std::int64_t page_limit(const std::optional<std::int64_t>& limit);

// The current row of a "SELECT *" over messages; a database error when a column has the wrong type.
Result<MailMessage> row_to_message(const sqlite::Statement& row, bool with_body);

Result<std::vector<MailMessage>> query_messages(sqlite::Connection& db, const MessageQuery& query);
Result<std::optional<MailMessage>> query_message(sqlite::Connection& db, const std::string& id,
                                                 const std::optional<std::string>& message_id);
Result<std::vector<std::string>> query_folders(sqlite::Connection& db);

// "Bandeja de entrada" first, then by the Unicode lower-cased names.
bool folder_display_less(const std::string& a, const std::string& b);

}  // namespace quorvel::mail
