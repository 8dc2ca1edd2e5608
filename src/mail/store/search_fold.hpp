#pragma once
// The fold the mail search compares texts in: letter case folded (Unicode full case folding) and
// accents taken off (the text decomposed and its non-spacing marks left out), for every script, so
// that "reunion", "Reunión" and "REUNIÓN" are one text. The search words and the stored columns go
// through the same fold, in the plain statements (the SQL function quorvel_fold) and in the texts the
// search index holds, so that both find the same rows.
#include <string>
#include <string_view>

#include "mail/store/sqlite.hpp"

namespace quorvel::mail {

inline constexpr std::string_view kSearchFoldFunction = "quorvel_fold";

// The folded text. Bytes that are not valid UTF-8 come out as U+FFFD; a NUL stays where it was.
std::string search_fold(std::string_view text);
// The same into `out`, replacing what it held and reusing its storage.
void search_fold_into(std::string_view text, std::string& out);

// Defines quorvel_fold(x) on the connection, unless it is defined already: the fold of a text, NULL
// for NULL, a blob as it is; false when SQLite refused. Every connection that writes messages into a
// file with the search index needs it (its triggers call it).
bool define_search_fold(sqlite::Connection& db);

}  // namespace quorvel::mail
