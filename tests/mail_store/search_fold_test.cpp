// The fold the mail search compares texts in, and its SQL function.
#include "mail/store/search_fold.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace quorvel::mail {
namespace {

TEST(SearchFold, FoldsCaseAndAccentsOfEveryScript) {
  const struct {
    std::string text, folded;
  } cases[] = {
      {"", ""},
      {"REUNIÓN DE EQUIPO", "reunion de equipo"},
      {"Reunión", "reunion"},
      {"50% a_b \"x\"", "50% a_b \"x\""},  // wildcards and quotes as they are
      {"ÑANDÚ ñandú", "nandu nandu"},
      {"Straße STRASSE", "strasse strasse"},
      {"Ångström Zoë Über Çà", "angstrom zoe uber ca"},
      {"ΆΘΗΝΑ Αθήνα ὈΔΥΣΣΕΎΣ", "αθηνα αθηνα οδυσσευσ"},  // final sigma folds as sigma
      {"МОСКВА Йод", "москва иод"},
      {"İstanbul", "istanbul"},
      {"e\xCC\x81", "e"},  // an accent written apart
      {"Łódź Øre", "łodz øre"},  // letters of their own stay
      {"日本語", "日本語"},
      {std::string("Á\0É", 5), std::string("a\0e", 3)},  // a NUL stays where it was
      {"a\xC3", "a\xEF\xBF\xBD"},                          // invalid UTF-8: U+FFFD
      {"\xB1Á", "\xEF\xBF\xBD" "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(search_fold(c.text), c.folded) << ::testing::PrintToString(c.text);
    EXPECT_EQ(search_fold(c.folded), c.folded) << ::testing::PrintToString(c.folded);  // folding again changes nothing
  }
}

TEST(SearchFold, LatinTextsFoldAsAnyOtherText) {
  // Every character below U+0300 beside ASCII, alone and with a combining mark after it (a text that
  // is folded the general way): the same fold.
  for (char32_t c = 0x80; c < 0x300; ++c) {
    const std::string utf8{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    EXPECT_EQ(search_fold("A" + utf8 + "b"), search_fold("A" + utf8 + "\xCC\x81" "b"))
        << std::hex << static_cast<std::uint32_t>(c);
  }
}

TEST(SearchFold, TheSqlFunctionFoldsTextsAndLeavesNullAndBlobsAlone) {
  auto db = sqlite::Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(db);
  ASSERT_TRUE(define_search_fold(*db));
  ASSERT_TRUE(define_search_fold(*db));  // a second time: already there
  auto st = db->prepare(
      "SELECT quorvel_fold('ÁRBOL'), quorvel_fold(NULL) IS NULL, typeof(quorvel_fold(CAST('Á' AS BLOB))), "
      "quorvel_fold(CAST('Á' AS BLOB)) = CAST('Á' AS BLOB), quorvel_fold(12), length(quorvel_fold('Á' || char(0) || 'É'))");
  ASSERT_TRUE(st);
  auto row = st->step();
  ASSERT_TRUE(row && *row);
  EXPECT_EQ(st->column_text(0), "arbol");
  EXPECT_EQ(st->column_int64(1), 1);
  EXPECT_EQ(st->column_text(2), "blob");
  EXPECT_EQ(st->column_int64(3), 1);
  EXPECT_EQ(st->column_text(4), "12");
  EXPECT_EQ(st->column_int64(5), 1);  // length() counts up to the NUL, as LIKE reads
}

}  // namespace
}  // namespace quorvel::mail
