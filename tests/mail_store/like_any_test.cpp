// quorvel_like_any against SQLite's own LIKE of the folded texts on the same connection: for every
// pattern and text of a table of awkward ones (wildcards, ASCII and other case, accents, invalid
// UTF-8 of every kind, U+FFFD, U+FFFE, NUL, blobs, NULL) and for random bytes, the function answers
// what "quorvel_fold(a) LIKE p OR ... OR quorvel_fold(d) LIKE p" answers.
#include "mail/store/like_any.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <string>
#include <vector>

#include "mail/store/search_fold.hpp"

namespace quorvel::mail {
namespace {

class LikeAny : public ::testing::Test {
 protected:
  LikeAny() {
    auto opened = sqlite::Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    EXPECT_TRUE(opened);
    db_.emplace(std::move(*opened));
    EXPECT_TRUE(like_is_builtin(*db_));
    EXPECT_TRUE(define_like_any(*db_));
    EXPECT_TRUE(define_like_any(*db_));  // a second time: already there
    EXPECT_TRUE(define_search_fold(*db_));
  }

  // Both answers for the four values (as texts, or a blob or NULL where `kind` says so).
  void expect_same(const std::string& pattern, const std::vector<std::string>& texts, const char* kind = "tttt") {
    auto st = db_->prepare(
        "SELECT quorvel_like_any(?1, ?2, ?3, ?4, ?5), quorvel_fold(?2) LIKE ?1 OR quorvel_fold(?3) LIKE ?1 OR "
        "quorvel_fold(?4) LIKE ?1 OR quorvel_fold(?5) LIKE ?1");
    ASSERT_TRUE(st);
    ASSERT_TRUE(st->bind(1, pattern));
    for (int i = 0; i < 4; ++i) {
      const int index = i + 2;
      if (kind[i] == 'n') {
        ASSERT_TRUE(st->bind_null(index));
      } else if (kind[i] == 'b') {
        ASSERT_EQ(sqlite3_bind_blob(st->handle(), index, texts[i].data(), static_cast<int>(texts[i].size()),
                                    SQLITE_TRANSIENT),
                  SQLITE_OK);
      } else {
        ASSERT_TRUE(st->bind(index, texts[i]));
      }
    }
    auto row = st->step();
    ASSERT_TRUE(row && *row);
    EXPECT_EQ(st->column_text(0), st->column_text(1))
        << "pattern " << ::testing::PrintToString(pattern) << " texts " << ::testing::PrintToString(texts) << " " << kind;
  }

  std::optional<sqlite::Connection> db_;
};

TEST_F(LikeAny, AnswersWhatLikeAnswersForAwkwardTexts) {
  const std::string texts[] = {
      "", "a", "A", "ab", "AB", "xaBy", "zq", "ZQ", "49", "a_b", "50%", "%", "_", "ñ", "Ñ", "ñq", "añqb", "ó", "reunión",
      "REUNIÓN", "árbol", "±", "\xC2\xB1", "straße", "\xEF\xBF\xBD", "\xEF\xBF\xBE", "\xEF\xBF\xBF",
      "\xE0\x83\xB1",          // ñ written long (overlong): LIKE reads it as ñ
      "\xE0\x83\xB1q",         //
      "\xC3\xB1\x80",          // ñ and a continuation byte more: one other character
      "\xB1",                  // a stray continuation byte: read as U+00B1
      "x\xB1y", "\xC3",        // a lead byte alone: U+FFFD
      "\xC3q", "\xC0\xA5",     // "%" written long: U+FFFD
      "\xED\xA0\x80",          // a surrogate: U+FFFD
      "\xF4\x90\x80\x80",      // past U+10FFFF
      "\xFF\xFE", "\x80", "a\x80" "b", "\xE2\x82", "ab\xE2\x82",
      std::string("a\0zq", 4),  // LIKE reads up to the NUL
      std::string("zq\0", 3), std::string("\0zq", 3), "ZqZ", "zzqq", "q", "Q", "\t", " ", "  a  "};
  const std::string patterns[] = {
      "%%", "%%%", "%_%", "%__%", "%a%", "%A%", "%ab%", "%zq%", "%49%", "%a_%", "%_b%", "%a%b%", "%\x25%", "%ñ%",
      "%Ñ%", "%ñq%", "%ó%", "%±%", "%\xEF\xBF\xBD%", "%\xEF\xBF\xBE%", "%\xB1%", "%\xC3%", "%\x80%", "%\xE0\x83\xB1%",
      "%\xC3\xB1\x80%", "%q%", "%Q%", "% %", "%\t%", "a%", "%a", "a", "_", "%é%", std::string("%a\0z%", 5),
      std::string("%\0%", 3), "", "%\xF4\x90\x80\x80%", "%\xED\xA0\x80%", "%ß%", "%_\xB1%"};
  for (const auto& p : patterns) {
    for (const auto& t : texts) {
      expect_same(p, {t, "", "", ""});
      expect_same(p, {"", "", "", t});
      expect_same(p, {t, t, t, t}, "bttt");  // a blob beside texts
      expect_same(p, {t, "", "", ""}, "bbbb");
      expect_same(p, {t, "", "", ""}, "tnnt");
      expect_same(p, {"", "", "", ""}, "nnnn");
    }
  }
}

TEST_F(LikeAny, AnswersWhatLikeAnswersForRandomBytes) {
  std::mt19937 rng(11);
  // Bytes weighted towards the ones that matter: wildcards, letters of both cases, UTF-8 pieces.
  static const char kBytes[] = "%_aAbBqQzZñÑó \x80\xB1\xBF\xC3\xC0\xE0\xEF\xF4\xFF";
  const std::string alphabet = std::string(kBytes, sizeof kBytes - 1) + std::string(1, '\0');
  auto random_text = [&](std::size_t max) {
    std::string s;
    for (std::size_t n = rng() % (max + 1); n > 0; --n) s += alphabet[rng() % alphabet.size()];
    return s;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string p = random_text(4);
    if (rng() % 2) p = "%" + p + "%";
    expect_same(p, {random_text(12), random_text(6), random_text(3), random_text(20)});
  }
}

TEST_F(LikeAny, StandsForLikeOnlyWhereLikeIsTheBuiltInOne) {
  ASSERT_TRUE(db_->exec("PRAGMA case_sensitive_like = ON"));
  EXPECT_FALSE(like_is_builtin(*db_));
  ASSERT_TRUE(db_->exec("PRAGMA case_sensitive_like = OFF"));
  EXPECT_TRUE(like_is_builtin(*db_));
}

TEST_F(LikeAny, APatternPastTheLimitIsAnErrorAsWithLike) {
  sqlite3_limit(db_->handle(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 10);
  auto st = db_->prepare("SELECT quorvel_like_any(?1, 'a', 'b', 'c', 'd')");
  ASSERT_TRUE(st && st->bind(1, std::string(11, '%')));
  EXPECT_FALSE(st->step());
  auto like = db_->prepare("SELECT 'a' LIKE ?1");
  ASSERT_TRUE(like && like->bind(1, std::string(11, '%')));
  EXPECT_FALSE(like->step());
}

}  // namespace
}  // namespace quorvel::mail
