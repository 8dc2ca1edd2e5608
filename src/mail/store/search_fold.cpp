#include "mail/store/search_fold.hpp"

#include <sqlite3.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <new>

namespace quorvel::mail {
namespace {

void fold_with_icu(std::string_view text, std::string& out) {
  icu::UnicodeString folded =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  folded.foldCase(U_FOLD_CASE_DEFAULT);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_SUCCESS(status)) {
    icu::UnicodeString decomposed = nfd->normalize(folded, status);
    if (U_SUCCESS(status)) folded = std::move(decomposed);
  }
  icu::UnicodeString bare;
  for (int32_t i = 0; i < folded.length();) {
    const UChar32 c = folded.char32At(i);
    if ((U_GET_GC_MASK(c) & U_GC_MN_MASK) == 0) bare.append(c);
    i += U16_LENGTH(c);
  }
  out.clear();
  bare.toUTF8String(out);
}

// The characters from U+0080 to U+02FF (Latin letters with and without accents, signs): none of them
// is a combining mark, so a text of these and ASCII folds character by character, each as ICU folds
// it alone. Made once, read-only afterwards.
constexpr char32_t kLatinEnd = 0x300;
using LatinFolds = std::array<std::string, kLatinEnd - 0x80>;

const LatinFolds& latin_folds() {
  static const LatinFolds folds = [] {
    LatinFolds made;
    for (char32_t c = 0x80; c < kLatinEnd; ++c) {
      const char utf8[] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
      fold_with_icu({utf8, 2}, made[c - 0x80]);
    }
    return made;
  }();
  return folds;
}

// The fold of a text of ASCII and well-formed characters below U+0300 alone, into `out`; false for
// any other text.
bool fold_latin(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  const LatinFolds* folds = nullptr;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out += static_cast<char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
      continue;
    }
    // Lead bytes 0xC2 to 0xCB start U+0080 to U+02FF.
    if (b < 0xC2 || b > 0xCB || i + 1 >= text.size()) return false;
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if ((next & 0xC0) != 0x80) return false;
    if (!folds) folds = &latin_folds();
    out += (*folds)[(((b & 0x1F) << 6) | (next & 0x3F)) - 0x80];
    ++i;
  }
  return true;
}

void fold_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_NULL) return sqlite3_result_null(ctx);
  if (type == SQLITE_BLOB) return sqlite3_result_value(ctx, argv[0]);
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  if (!text) return sqlite3_result_error_nomem(ctx);
  try {
    const std::string folded = search_fold({text, static_cast<std::size_t>(sqlite3_value_bytes(argv[0]))});
    sqlite3_result_text64(ctx, folded.data(), folded.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(ctx);
  }
}

}  // namespace

void search_fold_into(std::string_view text, std::string& out) {
  if (!fold_latin(text, out)) fold_with_icu(text, out);
}

std::string search_fold(std::string_view text) {
  std::string out;
  search_fold_into(text, out);
  return out;
}

bool define_search_fold(sqlite::Connection& db) {
  const std::string probe = "SELECT " + std::string(kSearchFoldFunction) + "('')";
  if (db.prepare(probe)) return true;
  return sqlite3_create_function_v2(db.handle(), std::string(kSearchFoldFunction).c_str(), 1,
                                    SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr, fold_function,
                                    nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace quorvel::mail
