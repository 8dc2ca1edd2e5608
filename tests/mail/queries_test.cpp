// The mail panel's reads on a real mail.db: the search words, the account and folder filters, the
// paging, one message with its body, and the folder list.
#include <gtest/gtest.h>

#include "../support/temp_dir.hpp"
#include "mail/queries.hpp"
#include "mail/store/mail_db.hpp"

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
      // Trimmed and lower-cased; the stored text is lowered in ASCII only, so "REUNIÓN" is not found.
      {{{}, {}, O{"  Reunión \t"}, {}, {}}, "a1"},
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
