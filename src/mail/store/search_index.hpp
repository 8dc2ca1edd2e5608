#pragma once
// The search index of the mail store: a trigram index (SQLite FTS5, "trigram" tokenizer) of the four
// columns the message list searches (subject, from_name, from_email, preview), holding no copy of
// the text, kept by triggers on the messages table: a row taken out or changed leaves the index at
// once; a row put in or changed waits among the pending rows, which every search counts as found,
// until the writer indexes them (the message intake does at the end of each batch). The index only
// narrows a search down: a search still applies its own conditions to every row found, so what it
// answers never depends on the index. It holds the columns folded as the searches compare them (see
// search_fold.hpp). A file made before the index existed, or with an index of the texts as they were
// (before they were folded), gets it, filled once, the first time it is opened.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/store/sqlite.hpp"
#include "records/result.hpp"

namespace quorvel::mail {

// The index's table; a MATCH against it gives the rowids of messages rows. The rowids of the rows
// not indexed yet are the column id of messages_search_pending.
inline constexpr std::string_view kSearchIndexTable = "messages_search";

// Creates the index and its triggers and fills it from the stored rows, in one transaction, unless
// the file has it already (an index of unfolded texts is dropped first). Best effort: without it
// (FTS5 missing, the file busy past the time-out) the searches scan the table as they always could.
void ensure_search_index(sqlite::Connection& db);

// Whether the file has the index of folded texts (an older one is not used).
bool has_search_index(sqlite::Connection& db);

// Puts the pending rows into the index, inside the caller's transaction; SQLite's error when it
// could not. Nothing to do without the index.
Result<void> index_pending_messages(sqlite::Connection& db);

// The MATCH text that finds every row whose searched text may match the LIKE pattern `pattern`
// ("%" + text + "%", where "%" and "_" are wildcards): each run of at least three characters
// between wildcards, as a quoted FTS5 string, all of them required. None when the pattern has no
// such run (the index cannot narrow it down) or holds a NUL.
std::optional<std::string> search_index_match(std::string_view pattern);

}  // namespace quorvel::mail
