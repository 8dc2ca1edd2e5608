// The mail panel's reads on a real mail.db: the search words, the account and folder filters, the
// paging, one message with its body, and the folder list.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "../support/temp_dir.hpp"
#include "mail/store/queries.hpp"
#include "mail/store/mail_db.hpp"
#include "mail/store/search_fold.hpp"
#include "mail/store/search_index.hpp"

namespace quorvel::mail {
namespace {

struct Stored {
  std::string id, account, folder, message_id, from_name, subject, date, preview, body, raw_path;
};

class Queries : public ::testing::Test {
 protected:
  Queries() {
    const Stored rows[] = {
        {"a1", "a", "INBOX", "<m1>", "Ana", "Reunión de equipo", "2026-03-05T09:00", "el 500 del total", "cuerpo uno",
         "/x/1.eml"},
        {"a2", "a", "inbox", "<m2>", "Luis", "Factura", "2026-03-04T09:00", "axb y más", "cuerpo dos", ""},
        {"a3", "a", "Archivo", "<m1>", "Ana", "REUNIÓN vieja", "2026-03-03T09:00", "nada", "cuerpo tres", ""},
        {"b1", "b", "INBOX", "<m3>", "Eva", "Viaje", "2026-03-06T09:00", "billetes", "cuerpo cuatro", ""},
        {"b2", "b", "Borradores", "<m4>", "Eva", "Borrador", "2026-03-02T09:00", "50% hecho", "", ""},
    };
    for (const auto& r : rows) {
      auto st = db.prepare(
          "INSERT INTO messages (id, account_id, folder, uid, message_id, from_name, subject, date, preview, body, "
          "raw_path) VALUES (?1, ?2, ?3, 1, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
      const std::string* values[] = {&r.id,   &r.account, &r.folder,  &r.message_id, &r.from_name,
                                     &r.subject, &r.date, &r.preview, &r.body,       &r.raw_path};
      for (int i = 0; i < 10; ++i) EXPECT_TRUE(st && st->bind(i + 1, *values[i]));
      EXPECT_TRUE(st && st->run());
    }
  }

  std::string ids(const MessageQuery& q) {
    auto found = query_messages(db, q);
    EXPECT_TRUE(found);
    std::string out;
    for (const auto& m : *found) out += (out.empty() ? "" : " ") + m.id;
    return out;
  }

  testing::TempDir dir;
  sqlite::Connection db = std::move(open_mail_db(dir.path()).value());
};

TEST_F(Queries, SearchFiltersAndPaging) {
  using O = std::optional<std::string>;
  using N = std::optional<std::int64_t>;
  struct Case {
    MessageQuery query;
    std::string ids;  // newest first
  } cases[] = {
      {{}, "b1 a1 a2 a3 b2"},
      {{O{""}, O{""}, O{"   "}, {}, {}}, "b1 a1 a2 a3 b2"},
      // Trimmed; case and accents do not matter, on either side.
      {{{}, {}, O{"  Reunión \t"}, {}, {}}, "a1 a3"},
      {{{}, {}, O{"reunion"}, {}, {}}, "a1 a3"},
      {{{}, {}, O{"MÁS"}, {}, {}}, "a2"},
      {{{}, {}, O{"ana"}, {}, {}}, "a1 a3"},
      // "%" and "_" are wildcards as typed.
      {{{}, {}, O{"50%"}, {}, {}}, "a1 b2"},
      {{{}, {}, O{"a_b"}, {}, {}}, "a2"},
      // The body is never searched.
      {{{}, {}, O{"cuerpo"}, {}, {}}, ""},
      {{O{"a"}, {}, {}, {}, {}}, "a1 a2 a3"},
      {{O{"nadie"}, {}, {}, {}, {}}, ""},
      // The folder filter works on display names, byte for byte.
      {{{}, O{"Bandeja de entrada"}, {}, {}, {}}, "b1 a1 a2"},
      {{{}, O{"INBOX"}, {}, {}, {}}, ""},
      {{{}, O{"archivo"}, {}, {}, {}}, ""},
      // Paging counts the messages that passed the folder filter.
      {{{}, O{"Bandeja de entrada"}, {}, N{10}, N{2}}, "a2"},
      {{{}, O{"Bandeja de entrada"}, {}, N{10}, N{3}}, ""},
      {{{}, {}, {}, N{2}, N{-4}}, "b1 a1"},
      {{{}, {}, {}, N{0}, {}}, "b1"},
      {{{}, {}, {}, N{-3}, N{1}}, "a1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ids(c.query), c.ids) << c.query.account_id.value_or("-") << " / " << c.query.folder.value_or("-")
                                   << " / " << c.query.text.value_or("-") << " / " << c.query.limit.value_or(-99)
                                   << " / " << c.query.offset.value_or(-99);
  }
  EXPECT_EQ(page_limit(std::nullopt), 200);
  EXPECT_EQ(page_limit(5000), 1000);
}

TEST_F(Queries, TheListLeavesBodiesOutAndOneMessageCarriesIt) {
  auto list = query_messages(db, {});
  ASSERT_TRUE(list);
  for (const auto& m : *list) EXPECT_EQ(m.body, "") << m.id;
  EXPECT_TRUE((*list)[1].hasRaw);   // a1
  EXPECT_FALSE((*list)[2].hasRaw);  // a2, headers only
  EXPECT_EQ((*list)[2].folder, "Bandeja de entrada");

  auto one = query_message(db, "a2", std::nullopt);
  ASSERT_TRUE(one && *one);
  EXPECT_EQ((*one)->body, "cuerpo dos");
  // Found by its Message-ID when the id is gone: the copy in INBOX first.
  auto by_message_id = query_message(db, "gone", std::string("<m1>"));
  ASSERT_TRUE(by_message_id && *by_message_id);
  EXPECT_EQ((*by_message_id)->id, "a1");
  for (const auto& message_id : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    auto none = query_message(db, "gone", message_id);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
  }
}

TEST_F(Queries, AnUnreadableRowIsPassedOverInTheListAndAnErrorForOneMessage) {
  // A text where has_invite wants an integer.
  ASSERT_TRUE(db.exec("INSERT INTO messages (id, account_id, folder, uid, date, has_invite) VALUES ('x', 'a', 'INBOX', "
                      "1, '2026-03-07T09:00', 'sí')"));
  EXPECT_EQ(ids({}), "b1 a1 a2 a3 b2");
  EXPECT_FALSE(query_message(db, "x", std::nullopt));
}

// The same rows in a store with the search index and in one without (the schema alone, as a file
// from before the index): every search must answer the same list from both, in the same order.
class IndexedSearch : public ::testing::Test {
 protected:
  IndexedSearch() {
    auto plain = sqlite::Connection::open(plain_dir.path() / "mail.db", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    EXPECT_TRUE(plain && plain->exec(std::string(kMailSchema)));
    plain_.emplace(std::move(*plain));
    EXPECT_TRUE(define_search_fold(*plain_));  // for the reference statements below
    EXPECT_TRUE(has_search_index(indexed_));
    EXPECT_FALSE(has_search_index(*plain_));
    const Stored rows[] = {
        {"r1", "a", "INBOX", "", "Ana", "Reunión de equipo", "2026-03-05T09:00", "el 50% del presupuesto", "", ""},
        {"r2", "a", "INBOX", "", "Luis", "REUNIÓN anual", "2026-03-05T09:00", "a_b y axb", "", ""},
        {"r3", "a", "Archivo", "", "Eva", "Factura 100%", "2026-03-04T10:00", "pago_final", "", ""},
        {"r4", "b", "INBOX", "", "Ñandú", "viaje", "2026-03-04T10:00", "billetes ÁRBOL árbol", "", ""},
        {"r5", "b", "INBOX", "", "José", "café con leche", "2026-03-03T08:00", "CAFÉ", "", ""},
        {"r6", "b", "Archivo", "", "Zoë", "Über", "2026-03-02T08:00", "straße STRASSE", "", ""},
        {"r7", "a", "INBOX", "", "Quique", "\"comillas\" y 'apóstrofos'", "2026-03-01T08:00", "dijo \"hola\" AND NOT", "", ""},
        {"r8", "b", "INBOX", "", "", "", "2026-03-05T09:00", "", "", ""},
    };
    // The last two wait among the rows not indexed yet, as rows written by another writer would.
    for (std::size_t i = 0; i < std::size(rows); ++i) {
      insert(rows[i], "x@example.com");
      if (i == 5) {
        EXPECT_TRUE(index_pending_messages(indexed_));
      }
    }
  }

  void insert(const Stored& r, const std::string& email) {
    for (sqlite::Connection* db : {&indexed_, &*plain_}) {
      auto st = db->prepare(
          "INSERT INTO messages (id, account_id, folder, uid, from_name, from_email, subject, date, preview) "
          "VALUES (?1, ?2, ?3, 1, ?4, ?5, ?6, ?7, ?8)");
      const std::string* values[] = {&r.id, &r.account, &r.folder, &r.from_name, &email, &r.subject, &r.date, &r.preview};
      for (int i = 0; i < 8; ++i) EXPECT_TRUE(st && st->bind(i + 1, *values[i]));
      EXPECT_TRUE(st && st->run());
    }
  }

  static std::string ids(sqlite::Connection& db, const MessageQuery& q) {
    auto found = query_messages(db, q);
    EXPECT_TRUE(found);
    std::string out;
    for (const auto& m : *found) out += (out.empty() ? "" : " ") + m.id;
    return out;
  }

  // The list as the table read newest first through the date index gives it, up to the page's end.
  static std::string newest_first(sqlite::Connection& db, const MessageQuery& q) {
    auto st = db.prepare(
        "SELECT id FROM messages WHERE (?1 = '' OR account_id = ?1) AND (?2 = '' OR quorvel_fold(subject) LIKE ?2 OR "
        "quorvel_fold(from_name) LIKE ?2 OR quorvel_fold(from_email) LIKE ?2 OR quorvel_fold(preview) LIKE ?2) "
        "ORDER BY date DESC LIMIT ?3 OFFSET ?4");
    EXPECT_TRUE(st && st->bind(1, q.account_id.value_or("")) && st->bind(2, search_pattern(q.text)) &&
                st->bind(3, page_limit(q.limit)) && st->bind(4, q.offset.value_or(0)));
    std::string out;
    for (;;) {
      auto row = st->step();
      if (!row || !*row) break;
      out += (out.empty() ? "" : " ") + st->column_text(0).value_or("");
    }
    return out;
  }

  // The list as query_messages read it before the two-step list of the texts the index cannot
  // narrow down: the statement newest first through the date index, every row read whole, then the
  // rows that cannot be read, the folder, the offset and the page left out in that order.
  static std::string read_whole(sqlite::Connection& db, const MessageQuery& q) {
    auto st = db.prepare(
        "SELECT * FROM messages WHERE (?1 = '' OR account_id = ?1) AND (?2 = '' OR quorvel_fold(subject) LIKE ?2 OR "
        "quorvel_fold(from_name) LIKE ?2 OR quorvel_fold(from_email) LIKE ?2 OR quorvel_fold(preview) LIKE ?2) "
        "ORDER BY date DESC");
    EXPECT_TRUE(st && st->bind(1, q.account_id.value_or("")) && st->bind(2, search_pattern(q.text)));
    const std::int64_t limit = page_limit(q.limit);
    std::int64_t skip = q.offset && *q.offset > 0 ? *q.offset : 0;
    std::string out;
    for (std::int64_t n = 0; n < limit;) {
      auto row = st->step();
      if (!row || !*row) break;
      auto m = row_to_message(*st, false);
      if (!m || (q.folder && !q.folder->empty() && m->folder != *q.folder)) continue;
      if (skip > 0) {
        --skip;
        continue;
      }
      out += (out.empty() ? "" : " ") + m->id;
      ++n;
    }
    return out;
  }

  // Both answers, after checking that they are the same.
  std::string both(const MessageQuery& q) {
    const std::string with_index = ids(indexed_, q);
    EXPECT_EQ(with_index, ids(*plain_, q)) << q.text.value_or("-") << " / " << q.account_id.value_or("-");
    return with_index;
  }

  testing::TempDir dir, plain_dir;
  sqlite::Connection indexed_ = std::move(open_mail_db(dir.path()).value());
  std::optional<sqlite::Connection> plain_;
};

TEST_F(IndexedSearch, AnswersWhatTheScanAnswers) {
  using O = std::optional<std::string>;
  const char* texts[] = {"reunión", "REUNIÓN", "Reunión de", "unión", "UNIÓN", "de equipo", "50%", "50%del", "% del",
                         "%", "_", "__", "a_b", "a%b", "a_b%axb", "e", "de", "ár", "árbol", "ÁRBOL", "bol", "café",
                         "CAFÉ", "afé", "straße", "STRASSE", "strasse", "über", "ÜBER", "zoë", "ZOË", "ñandú", "ÑANDÚ",
                         "\"hola\"", "\"", "\"\"\"", "comillas\" y", "'apóstrofos'", "AND NOT", "NOT", "x@example",
                         "@EXAMPLE.COM", "pago_final", "100%", "factura 1", "nadie aquí", "  viaje  ", "é", "ll",
                         "reunion", "REUNION", "union", "arbol", "ARBOL", "cafe", "uber", "zoe", "nandu", "apostrofos"};
  for (const char* text : texts) {
    for (const O& account : {O{}, O{"a"}, O{"b"}}) {
      const MessageQuery q{account, {}, O{text}, {}, {}};
      EXPECT_EQ(both(q), read_whole(*plain_, q)) << text;
    }
  }
  // Folder, page and offset apply after the search in both.
  both({{}, O{"Bandeja de entrada"}, O{"reunión"}, {}, {}});
  both({{}, O{"Archivo"}, O{"a_b"}, std::int64_t{1}, std::int64_t{1}});
  // The answers themselves: case and accents do not matter, and ties keep the row order.
  EXPECT_EQ(both({{}, {}, O{"reunión"}, {}, {}}), "r1 r2");
  EXPECT_EQ(both({{}, {}, O{"reunion"}, {}, {}}), "r1 r2");
  EXPECT_EQ(both({{}, {}, O{"ÁRBOL"}, {}, {}}), "r4");
  EXPECT_EQ(both({{}, {}, O{"nion"}, {}, {}}), "r1 r2");
  EXPECT_EQ(both({{}, {}, O{"strasse"}, {}, {}}), "r6");
  EXPECT_EQ(both({{}, {}, O{"Zoe"}, {}, {}}), "r6");
  EXPECT_EQ(both({{}, {}, O{"50%del"}, {}, {}}), "r1");
  EXPECT_EQ(both({{}, {}, O{"\"hola\""}, {}, {}}), "r7");
  EXPECT_EQ(both({{}, {}, O{"%"}, {}, {}}), "r1 r2 r8 r3 r4 r5 r6 r7");

  // The answers with the index do come through it: a row taken out of the index alone is no longer
  // found by a text of three characters or more, and still is by a shorter one.
  ASSERT_TRUE(indexed_.exec("INSERT INTO messages_search (messages_search, rowid, subject, from_name, from_email, preview) "
                            "SELECT 'delete', rowid, quorvel_fold(subject), quorvel_fold(from_name), quorvel_fold(from_email), "
                            "quorvel_fold(preview) FROM messages WHERE id = 'r4'"));
  EXPECT_EQ(ids(indexed_, {{}, {}, O{"árbol"}, {}, {}}), "");
  EXPECT_EQ(ids(indexed_, {{}, {}, O{"ár"}, {}, {}}), "r4");
}

TEST_F(IndexedSearch, ACommonTextPagesAlikeWhereverItsMessagesAre) {
  // 2,100 older messages with a common text, and 8,000 newer ones without it.
  auto t1 = sqlite::Transaction::begin(indexed_);
  auto t2 = sqlite::Transaction::begin(*plain_);
  for (int i = 0; i < 2100; ++i) {
    const std::string date = "2026-02-" + std::string(i % 2 ? "10" : "11") + "T08:00";
    insert({"c" + std::to_string(i), i % 3 ? "a" : "b", "INBOX", "", "", "Común " + std::to_string(i), date, "", "", ""},
           "y@example.com");
  }
  for (int i = 0; i < 8000; ++i) {
    const std::string date = "2026-03-0" + std::to_string(1 + i % 9) + "T08:00";
    insert({"f" + std::to_string(i), "a", "INBOX", "", "", "Relleno " + std::to_string(i), date, "", "", ""},
           "y@example.com");
  }
  ASSERT_TRUE(t1 && index_pending_messages(indexed_) && t1->commit() && t2 && t2->commit());
  insert({"p1", "b", "INBOX", "", "", "Común pendiente", "2026-02-10T08:00", "", "", ""}, "y@example.com");
  using O = std::optional<std::string>;
  using N = std::optional<std::int64_t>;
  for (const char* text : {"común", "común 20", "común 1999", "ún 2", "relleno", "relleno 7", "lleno 7", "8@example",
                           "pendiente"}) {
    both({{}, {}, O{text}, N{5}, N{3}});
    both({O{"b"}, {}, O{text}, N{1000}, {}});
  }
  EXPECT_EQ(both({{}, {}, O{"común"}, N{5}, N{3}}), "c6 c8 c10 c12 c14");

  // Texts too short for the index, rare among the newer messages or absent: the whole table is read
  // and the list is the one the newest-first scan gives, page for page.
  for (const char* text : {"ún", "ÚN", "zz", "ñ", "0", "99", "_", "%", "p", "e"}) {
    for (const MessageQuery& q : {MessageQuery{{}, {}, O{text}, N{5}, N{3}}, MessageQuery{O{"b"}, {}, O{text}, N{1000}, {}},
                                  MessageQuery{O{"a"}, {}, O{text}, N{50}, N{2090}}}) {
      EXPECT_EQ(both(q), newest_first(*plain_, q)) << text;
    }
  }

  // Past the newer messages, the list goes through the index: a row taken out of the index alone is
  // no longer found.
  ASSERT_TRUE(indexed_.exec("INSERT INTO messages_search (messages_search, rowid, subject, from_name, from_email, preview) "
                            "SELECT 'delete', rowid, quorvel_fold(subject), quorvel_fold(from_name), quorvel_fold(from_email), "
                            "quorvel_fold(preview) FROM messages WHERE id = 'c8'"));
  EXPECT_EQ(ids(indexed_, {{}, {}, O{"común"}, N{5}, N{3}}), "c6 c10 c12 c14 c16");
}

// Texts of one or two characters (and any text in a file without the index) are matched by the four
// searched columns alone and the page's rows read by rowid afterwards, newest first within a budget
// and then from the whole table: both answer what the list read whole answered, with rows that
// cannot be read left out before the folder and the page, texts that are not valid UTF-8 read as
// SQLite's LIKE reads them, and ties in the order of the rows.
TEST_F(IndexedSearch, ShortTextsAnswerWhatTheListReadWholeAnswers) {
  using O = std::optional<std::string>;
  using N = std::optional<std::int64_t>;
  const char* odd[] = {
      // id, account, folder, subject, preview, date, has_invite
      "o1", "a", "INBOX", "\xE0\x83\xB1o largo", "ñ escrita larga", "2026-01-05T09:00", "0",
      "o2", "a", "Archivo", "suelto \xB1 y \xC3", "byte de más \xC3\xB1\x80", "2026-01-05T09:00", "0",
      "o3", "b", "INBOX", "con \xEF\xBF\xBE y \xEF\xBF\xBD", "zq", "2026-01-05T09:00", "0",
      "o4", "b", "INBOX", "ilegible zq ñ", "ilegible", "2026-01-04T09:00", "sí",  // has_invite a text: unreadable
      "o5", "a", "INBOX", "Zq 50%_", "ÑANDÚ ñandú", "2026-01-04T09:00", "1",
      "o6", "a", "INBOX.Archivo", "zQ otra", "±", "2026-01-03T09:00", "0",
      "o7", "b", "Archivo", "zq", "ñq", "2026-01-06T09:00", "0",
      "o8", "a", "INBOX", "Ñq", "q_q", "2026-01-02T09:00", "0",
  };
  for (sqlite::Connection* db : {&indexed_, &*plain_}) {
    for (std::size_t i = 0; i < std::size(odd); i += 7) {
      auto st = db->prepare(
          "INSERT INTO messages (id, account_id, folder, uid, subject, preview, date, has_invite) "
          "VALUES (?1, ?2, ?3, 1, ?4, ?5, ?6, ?7)");
      for (int c = 0; c < 7; ++c) EXPECT_TRUE(st && st->bind(c + 1, std::string(odd[i + c])));
      EXPECT_TRUE(st && st->run());
    }
    // A subject stored as a blob: a row that cannot be read; a preview with a NUL in it.
    EXPECT_TRUE(db->exec("INSERT INTO messages (id, account_id, folder, uid, subject, date) "
                         "VALUES ('o9', 'a', 'INBOX', 1, CAST('zq blob' AS BLOB), '2026-01-05T09:00')"));
    EXPECT_TRUE(db->exec("INSERT INTO messages (id, account_id, folder, uid, subject, preview, date) "
                         "VALUES ('o10', 'b', 'INBOX', 1, 'nul', 'antes' || char(0) || 'zq después', '2026-01-05T09:00')"));
  }
  EXPECT_TRUE(index_pending_messages(indexed_));
  // Newer rows without the odd texts, enough for the newest-first scan's budget to run out first.
  auto t1 = sqlite::Transaction::begin(indexed_);
  auto t2 = sqlite::Transaction::begin(*plain_);
  for (int i = 0; i < 4000; ++i) {
    const std::string date = "2026-02-0" + std::to_string(1 + i % 9) + "T08:00";
    insert({"n" + std::to_string(i), i % 3 ? "a" : "b", i % 5 ? "INBOX" : "Archivo", "", "Remitente",
            "Relleno " + std::to_string(i), date, "texto común", "", ""},
           "n@example.com");
  }
  ASSERT_TRUE(t1 && index_pending_messages(indexed_) && t1->commit() && t2 && t2->commit());

  const char* texts[] = {"zq", "ZQ", "ñ", "Ñ", "ñq", "\xC3\xB1", "\xB1", "±", "\xEF\xBF\xBD", "\xEF\xBF\xBE", "\xC3",
                         "q", "q_", "_q", "%q", "q%", "0%", "%_", "_", "%", "é", "ó", "re", "co", "n@", "x", "nul",
                         "ú", "ÚN", "ñandú", "escrita"};
  const O folders[] = {O{}, O{"Bandeja de entrada"}, O{"Archivo"}};
  const std::pair<N, N> pages[] = {{N{}, N{}}, {N{1}, N{}}, {N{2}, N{1}}, {N{3}, N{4}}, {N{5}, N{3998}}};
  for (const char* text : texts) {
    for (const O& account : {O{}, O{"a"}, O{"b"}}) {
      for (const O& folder : folders) {
        for (const auto& [limit, offset] : pages) {
          const MessageQuery q{account, folder, O{text}, limit, offset};
          EXPECT_EQ(both(q), read_whole(*plain_, q)) << ::testing::PrintToString(std::string(text)) << " / "
                                                     << account.value_or("-") << " / " << folder.value_or("-");
        }
      }
    }
  }
  // The answers themselves: ties by row, case and accents folded, bytes that are not UTF-8 read as
  // U+FFFD, unreadable rows left out.
  EXPECT_EQ(both({{}, {}, O{"zq"}, {}, {}}), "o7 o3 o5 o6");
  EXPECT_EQ(both({{}, {}, O{"ÑQ"}, {}, {}}), "o7 o8");
  EXPECT_EQ(both({{}, {}, O{"\xB1"}, {}, {}}), "o1 o2 o3");
  EXPECT_EQ(both({{}, {}, O{"zq"}, N{2}, N{1}}), "o3 o5");
}

TEST_F(Queries, FolderNamesOnceWithTheInboxFirst) {
  auto folders = query_folders(db);
  ASSERT_TRUE(folders);
  EXPECT_EQ(*folders, (std::vector<std::string>{"Bandeja de entrada", "Archivo", "Borradores"}));

  testing::TempDir empty_dir;
  auto empty = open_mail_db(empty_dir.path());
  ASSERT_TRUE(empty);
  auto none = query_folders(*empty);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_TRUE(folder_display_less("archivo", "Borradores"));
  EXPECT_FALSE(folder_display_less("Borradores", "Bandeja de entrada"));
}

}  // namespace
}  // namespace quorvel::mail
