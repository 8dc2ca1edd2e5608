#pragma once
// The SQL function quorvel_like_any(pattern, a, b, c, d): 1 when the search fold (search_fold.hpp)
// of any of a, b, c, d is LIKE `pattern` (SQLite's own built-in LIKE: no escape character, ASCII
// letters folded, "%" and "_" wildcards, each text read up to its first NUL), else 0; a NULL text
// matches nothing, so that in a WHERE clause it gives the rows "quorvel_fold(a) LIKE p OR ... OR
// quorvel_fold(d) LIKE p" gives. One call for the four columns instead of four LIKE calls, and most
// texts are passed over by a look for one byte that every match must hold (memchr) before
// sqlite3_strlike, SQLite's LIKE itself, decides.
#include <string_view>

#include "mail/store/sqlite.hpp"

namespace quorvel::mail {

inline constexpr std::string_view kLikeAnyFunction = "quorvel_like_any";

// Defines the function on the connection, unless it is defined already; false when SQLite refused.
bool define_like_any(sqlite::Connection& db);

// Whether this connection's LIKE is the built-in one that sqlite3_strlike reproduces and lower()
// folds the ASCII letters alone (no ICU, no case_sensitive_like): the condition for the function to
// stand for "quorvel_fold(x) LIKE p".
bool like_is_builtin(sqlite::Connection& db);

}  // namespace quorvel::mail
