/*
 * Checks the conversion between cloud events and stored mail events in both directions.
 * build_cloud_part turns received events into mail events, one pseudo-account per address and the
 * list of declined pairs; events_for_export turns a stored event back, looking up its account and
 * its declined pair. Start times travel as local text plus a UTC text, so the tests that depend on
 * a zone set it first, and two of them send an exported event back through build_cloud_part to see
 * which start returns.
 */
#include "desktop/meetings/cloud_events.hpp"

#include <gtest/gtest.h>

#include "../ical/tz_guard.hpp"

namespace quorvel::meetings {
namespace {

using quorvel::testing::ScopedTz;

// startUtc is left unset, so unless a test fills it in the event keeps its local start.
CloudEvent cloud(std::string uid, std::string email, std::string category = "", bool declined = false) {
  CloudEvent c;
  c.uid = std::move(uid);
  c.subject = "Reunión " + c.uid;
  c.start = "2025-03-10T09:30";
  c.accountEmail = std::move(email);
  c.category = std::move(category);
  c.declined = declined;
  return c;
}

TEST(CloudPart, PseudoAccountsAndDeclinedPairs) {
  const std::vector<CloudEvent> events{
      cloud("1", "Ana@Example.com", "Trabajo"),
      cloud("2", "ana@example.COM", "Otra", /*declined=*/true),
      cloud("3", "ÁLVARO@example.com", "Casa"),
      cloud("4", "álvaro@example.com"),
      cloud("5", ""),
      cloud("5", ""),
  };
  const CloudPart part = build_cloud_part(events);

  ASSERT_EQ(part.accounts.size(), 3u);
  EXPECT_EQ(part.accounts[0].id, "cloud:ana@example.com");
  EXPECT_EQ(part.accounts[0].email, "Ana@Example.com");  // as received, from the first event
  EXPECT_EQ(part.accounts[0].category, "Trabajo");
  EXPECT_TRUE(part.accounts[0].enabled);
  EXPECT_EQ(part.accounts[0].port, 0);
  EXPECT_EQ(part.accounts[1].id, "cloud:álvaro@example.com");
  EXPECT_EQ(part.accounts[2].id, "cloud:");
  EXPECT_EQ(part.accounts[2].email, "");

  ASSERT_EQ(part.events.size(), 6u);  // declined and repeated events are all kept
  EXPECT_EQ(part.events[1].accountId, "cloud:ana@example.com");
  EXPECT_EQ(part.events[3].accountId, "cloud:álvaro@example.com");
  EXPECT_EQ(part.declined, (DeclinedPairs{{"2", "cloud:ana@example.com"}}));
}

TEST(CloudPart, EventFieldsCarriedOver) {
  CloudEvent c = cloud("u", "a@example.com");
  c.recurrenceId = "2025-03-17";
  c.location = "Sala";
  c.link = "https://zoom.us/j/1";
  c.recurrence = RecurrenceDto{"weekly", 1, {1}, "never", "", 0};
  c.exdates = {"2025-03-24"};
  c.sequence = 3;
  c.cancelled = true;
  MailEvent expected;
  expected.uid = "u";
  expected.accountId = "cloud:a@example.com";
  expected.subject = c.subject;
  expected.location = "Sala";
  expected.link = "https://zoom.us/j/1";
  expected.start = "2025-03-10T09:30";
  expected.recurrence = c.recurrence;
  expected.exdates = c.exdates;
  expected.sequence = 3;
  expected.cancelled = true;
  expected.recurrenceId = "2025-03-17";
  // Whole events are compared, so a field lost or altered on the way fails here even without a
  // check of its own.
  EXPECT_EQ(build_cloud_part({c}).events.at(0), expected);
}

TEST(CloudPart, StartFromStartUtc) {
  ScopedTz tz("America/Bogota");  // UTC-05:00 all year
  struct Case {
    const char* start_utc;
    const char* start;
  };
  // A UTC text with minutes wins over the local start: 14:30 less five hours gives 09:30. Any
  // number of Z at the end, even none, is accepted, but one at the front is not. When the text
  // cannot be used, start comes back untouched, its seconds included.
  const Case cases[] = {
      {"2025-03-10T14:30Z", "2025-03-10T09:30"},
      {"2025-03-10T14:30ZZ", "2025-03-10T09:30"},
      {"2025-03-10T14:30", "2025-03-10T09:30"},
      {"2025-03-10T14:30:00Z", "2025-03-08T08:00:15"},  // seconds: not used
      {"2025-03-10", "2025-03-08T08:00:15"},
      {"Z2025-03-10T14:30", "2025-03-08T08:00:15"},
      {"", "2025-03-08T08:00:15"},
  };
  for (const Case& c : cases) {
    CloudEvent e = cloud("u", "a@example.com");
    e.start = "2025-03-08T08:00:15";
    e.startUtc = c.start_utc;
    EXPECT_EQ(cloud_event_start(e), c.start) << c.start_utc;
  }
}

TEST(Export, LocalToUtcText) {
  struct Case {
    const char* zone;
    const char* local;
    const char* utc;
  };
  // Seconds are dropped, and a date without a time gives an empty text. So does an hour the clocks
  // skip, as 02:30 on 30 March in Madrid. On 26 October 02:30 happens twice there, at 00:30Z and
  // at 01:30Z, and the first is taken.
  const Case cases[] = {
      {"America/Bogota", "2025-03-10T09:30", "2025-03-10T14:30Z"},
      {"America/Bogota", "2025-03-10T09:30:45", "2025-03-10T14:30Z"},
      {"America/Bogota", "2025-03-10", ""},
      {"America/Bogota", "", ""},
      {"Europe/Madrid", "2025-03-30T02:30", ""},                   // skipped hour
      {"Europe/Madrid", "2025-10-26T02:30", "2025-10-26T00:30Z"},  // repeated hour: the earlier instant
      {"America/New_York", "2025-03-09T02:15", ""},
      {"America/New_York", "2025-11-02T01:15", "2025-11-02T05:15Z"},
  };
  for (const Case& c : cases) {
    // Made anew in each round, so one case's zone does not carry over to the next.
    ScopedTz tz(c.zone);
    EXPECT_EQ(local_to_utc_text(c.local), c.utc) << c.zone << " " << c.local;
  }
}

TEST(Export, StoredEventAsCloudEvent) {
  ScopedTz tz("America/Bogota");
  AccountsById accounts;
  MailAccount work;
  work.id = "acc-1";
  work.email = "yo@example.com";
  work.category = "Trabajo";
  work.enabled = false;  // disabled accounts are exported too
  accounts.emplace(work.id, work);
  const DeclinedPairs declined{{"d", "acc-1"}, {"x", "acc-2"}};

  MailEvent e;
  e.uid = "d";
  e.accountId = "acc-1";
  e.subject = "Comité";
  e.location = "Sala";
  e.link = "https://zoom.us/j/1";
  e.start = "2025-03-10T09:30:45";
  e.recurrence = RecurrenceDto{"daily", 1, {}, "count", "", 3};
  e.exdates = {"2025-03-11"};
  e.sequence = 2;
  e.recurrenceId = "2025-03-12";
  e.method = "REQUEST";
  e.organizer = "jefa@example.com";

  const auto out = events_for_export(e, accounts, declined);
  ASSERT_TRUE(out);
  // The address and category come from the account, and declined is true because the pair {"d",
  // "acc-1"} matches both the uid and the account. The local start keeps its seconds while the UTC
  // text has none. The method and organizer set above are not among these values.
  const CloudEvent expected{"d", "2025-03-12", "Comité", "Sala", "https://zoom.us/j/1", "2025-03-10T09:30:45",
                            "2025-03-10T14:30Z", e.recurrence, {"2025-03-11"}, 2, false, true,
                            "yo@example.com", "Trabajo"};
  EXPECT_EQ(*out, expected);

  // Sent back unchanged, it gets its local start again, without seconds.
  EXPECT_EQ(build_cloud_part({*out}).events.at(0).start, "2025-03-10T09:30");

  e.uid = "x";
  EXPECT_FALSE(events_for_export(e, accounts, declined)->declined);  // the pair names another account
  e.accountId = "removed";
  // An event whose account is not in the map gives no export at all, rather than one with a blank
  // address.
  EXPECT_FALSE(events_for_export(e, accounts, declined));
}

TEST(Export, SkippedHourComesBackUnchanged) {
  ScopedTz tz("Europe/Madrid");
  AccountsById accounts{{"acc-1", MailAccount{"acc-1", "yo@example.com", "", 0, "", "", true, 0, "", 0, 0}}};
  MailEvent e;
  e.uid = "u";
  e.accountId = "acc-1";
  e.start = "2025-03-30T02:30";
  const auto out = events_for_export(e, accounts, {});
  ASSERT_TRUE(out);
  // No instant matches 02:30 that night, so the UTC text stays empty and the import falls back to
  // the local start. Picking a nearby instant instead would bring the event back at another hour.
  EXPECT_EQ(out->startUtc, "");
  EXPECT_EQ(build_cloud_part({*out}).events.at(0).start, "2025-03-30T02:30");
}

}  // namespace
}  // namespace quorvel::meetings
