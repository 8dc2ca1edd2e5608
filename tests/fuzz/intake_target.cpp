// Message intake on any bytes, fetched whole and headers only: it stores a row whose texts are UTF-8
// (the mail panel sends them as JSON), and every event it stores reads back from the events table.
#include <stdlib.h>

#include <memory>
#include <optional>

#include "check.hpp"
#include "datetime/local_zone.hpp"
#include "mail/intake/intake.hpp"
#include "mail/store/mail_db.hpp"

using namespace quorvel;

namespace {

// The one mail.db of the run, in a folder of its own; each input runs in a transaction rolled back
// after it, so inputs do not see each other.
std::unique_ptr<sqlite::Connection> database;

std::int64_t count(const char* sql) {
  auto st = database->prepare(sql);
  FUZZ_CHECK(st.ok());
  auto row = st->step();
  FUZZ_CHECK(row.ok() && *row);
  return st->column_int64(0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("TZ", "Europe/Madrid", 1);
  char folder[] = "/tmp/quorvel-fuzz-intake-XXXXXX";
  if (::mkdtemp(folder) == nullptr) std::abort();
  auto db = mail::open_mail_db(std::filesystem::path(folder));
  if (!db) std::abort();
  database = std::make_unique<sqlite::Connection>(std::move(*db));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  FUZZ_CHECK(database->exec("BEGIN").ok());
  mail::SyncContext context;
  context.account.id = "acc";
  context.account.email = "alice@example.com";
  context.db = database.get();
  context.local_now = [] { return std::string("2026-03-05T08:00"); };
  const auto zone = datetime::LocalZone::current();
  const std::string folder = "INBOX";  // the intake keeps a reference to it
  mail::BatchIntake intake(context, folder, 1);
  for (const bool full : {true, false}) {
    const mail::FetchedMessage message{full ? 1u : 2u, bytes, std::nullopt, full};
    FUZZ_CHECK(intake.store(mail::prepare_message("acc", folder, 7, zone, message)).ok());
  }

  auto rows = database->prepare(
      "SELECT message_id, from_name, from_email, subject, date, preview, body FROM messages ORDER BY uid");
  FUZZ_CHECK(rows.ok());
  int seen = 0;
  while (true) {
    auto row = rows->step();
    FUZZ_CHECK(row.ok());
    if (!*row) break;
    ++seen;
    for (int column = 0; column < 7; ++column) FUZZ_CHECK(fuzz::valid_utf8(rows->column_text(column).value_or("")));
  }
  FUZZ_CHECK(seen == 2);
  FUZZ_CHECK(static_cast<std::int64_t>(mail::load_events(*database)->size()) == count("SELECT COUNT(*) FROM events"));
  FUZZ_CHECK(database->exec("ROLLBACK").ok());
  return 0;
}
