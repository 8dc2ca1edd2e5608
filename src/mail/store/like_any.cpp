#include "mail/store/like_any.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "mail/store/search_fold.hpp"

namespace quorvel::mail {
namespace {

// One byte that every text LIKE the pattern holds (in either of two forms for an ASCII letter), or
// none (count 0) when the pattern has no character that gives one.
struct Anchor {
  unsigned char bytes[2] = {0, 0};
  int count = 0;
};

// sqlite3Utf8Read as SQLite's LIKE reads a character, pattern and text alike: a byte below 0xC0 is
// one character of its own value (a stray continuation byte too); a byte from 0xC0 takes every
// continuation byte that follows it, and a value below 0x80, a surrogate, U+FFFE or U+FFFF reads as
// U+FFFD.
constexpr unsigned char kUtf8Trans1[] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f,
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x00, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00,
};

std::uint32_t utf8_read(const unsigned char*& z) {
  std::uint32_t c = *z++;
  if (c >= 0xC0) {
    c = kUtf8Trans1[c - 0xC0];
    while ((*z & 0xC0) == 0x80) c = (c << 6) + (0x3F & *z++);
    if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE) c = 0xFFFD;
  }
  return c;
}

bool is_ascii_letter(std::uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// LIKE matches each character of the pattern but "%" and "_" with one character of the text: the
// same value, or for ASCII the same letter in the other case. A text character reads as an ASCII
// value only from that one byte (a longer sequence below 0x80 reads as U+FFFD), and as a value from
// 0x80 other than U+FFFD only when it ends in the byte 0x80 | (value & 0x3F) (its last continuation
// byte, or the stray continuation byte it is). So that byte, for one character of the pattern, is in
// every text that matches. The rarest kind is taken: a character from 0x80 first, then an ASCII
// character that is neither a letter nor white space, then a letter, then white space.
Anchor anchor_of(const unsigned char* pattern) {
  Anchor best;
  int best_rank = -1;
  const unsigned char* p = pattern;
  while (*p) {
    const std::uint32_t c = utf8_read(p);
    if (c == '%' || c == '_' || c == 0xFFFD) continue;
    Anchor a;
    int rank;
    if (c >= 0x80) {
      a.bytes[0] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      a.count = 1;
      rank = 3;
    } else if (is_ascii_letter(c)) {
      a.bytes[0] = static_cast<unsigned char>(c | 0x20);
      a.bytes[1] = static_cast<unsigned char>(c & ~0x20u);
      a.count = 2;
      rank = 1;
    } else {
      a.bytes[0] = static_cast<unsigned char>(c);
      a.count = 1;
      rank = c == ' ' || (c >= '\t' && c <= '\r') ? 0 : 2;
    }
    if (rank > best_rank) {
      best = a;
      best_rank = rank;
    }
    if (best_rank == 3) break;
  }
  return best;
}

bool holds(const unsigned char* z, int n, const Anchor& a) {
  const std::size_t size = static_cast<std::size_t>(n);
  if (std::memchr(z, a.bytes[0], size)) return true;
  return a.count == 2 && std::memchr(z, a.bytes[1], size);
}

bool is_ascii(const unsigned char* z, int n) {
  for (int i = 0; i < n; ++i) {
    if (z[i] >= 0x80) return false;
  }
  return true;
}

void delete_anchor(void* p) { delete static_cast<Anchor*>(p); }

void like_any(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // A library built with SQLITE_LIKE_DOESNT_MATCH_BLOBS (Debian's is) matches no blob.
  static const bool blobs_unmatched = sqlite3_compileoption_used("LIKE_DOESNT_MATCH_BLOBS") != 0;
  const unsigned char* pattern = sqlite3_value_text(argv[0]);
  if (!pattern) return sqlite3_result_null(ctx);
  if (blobs_unmatched && sqlite3_value_type(argv[0]) == SQLITE_BLOB) return sqlite3_result_int(ctx, 0);
  // As the built-in LIKE: a pattern longer than the connection's limit is an error.
  if (sqlite3_value_bytes(argv[0]) > sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
    return sqlite3_result_error(ctx, "LIKE or GLOB pattern too complex", -1);
  }
  Anchor anchor;
  if (const auto* kept = static_cast<const Anchor*>(sqlite3_get_auxdata(ctx, 0))) {
    anchor = *kept;
  } else {
    anchor = anchor_of(pattern);
    sqlite3_set_auxdata(ctx, 0, new Anchor(anchor), delete_anchor);  // may be dropped at once: not used below
  }
  bool unknown = false;  // a NULL text: "NULL LIKE p" is NULL, and so is an OR of it and falsehoods
  std::string folded;
  for (int i = 1; i < argc; ++i) {
    if (blobs_unmatched && sqlite3_value_type(argv[i]) == SQLITE_BLOB) continue;
    const bool blob = sqlite3_value_type(argv[i]) == SQLITE_BLOB;
    const unsigned char* z = sqlite3_value_text(argv[i]);
    if (!z) {
      unknown = true;
      continue;
    }
    // LIKE reads the text up to its first NUL; quorvel_fold leaves a blob as it is, and folds an ASCII
    // text to its lower case, which LIKE matches as it matches the text itself.
    int bytes = sqlite3_value_bytes(argv[i]);
    if (!blob && !is_ascii(z, bytes)) {
      try {
        search_fold_into(reinterpret_cast<const char*>(z), folded);
      } catch (const std::bad_alloc&) {
        return sqlite3_result_error_nomem(ctx);
      }
      z = reinterpret_cast<const unsigned char*>(folded.c_str());
      bytes = static_cast<int>(folded.size());
    }
    if (anchor.count > 0 && !holds(z, bytes, anchor)) continue;
    if (sqlite3_strlike(reinterpret_cast<const char*>(pattern), reinterpret_cast<const char*>(z), 0) == 0) {
      return sqlite3_result_int(ctx, 1);
    }
  }
  if (unknown) return sqlite3_result_null(ctx);
  sqlite3_result_int(ctx, 0);
}

}  // namespace

bool define_like_any(sqlite::Connection& db) {
  const std::string probe = "SELECT " + std::string(kLikeAnyFunction) + "('', '', '', '', '')";
  if (db.prepare(probe)) return true;
  return sqlite3_create_function_v2(db.handle(), std::string(kLikeAnyFunction).c_str(), 5,
                                    SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, like_any, nullptr, nullptr,
                                    nullptr) == SQLITE_OK;
}

bool like_is_builtin(sqlite::Connection& db) {
  auto st = db.prepare("SELECT lower('ÁB') = 'Áb' AND 'aB' LIKE 'Ab' AND NOT ('á' LIKE 'Á') AND 'a_%' LIKE 'A_%'");
  if (!st) return false;
  auto row = st->step();
  return row && *row && st->column_int64(0) == 1;
}

}  // namespace quorvel::mail
