// The writers' exact output.
#include <gtest/gtest.h>

#include <string>

#include "records/json.hpp"
#include "records/records_json.hpp"

namespace quorvel {
namespace {

// The input names its keys out of order and gives three of the seven. The output still starts with
// id, and each of the four missing texts is written as "" instead of being dropped.
TEST(Writers, MeetingsAreSevenTextsInOrder) {
  auto m = meeting_from_json(R"({"start":"2024-05-01T10:00","subject":"Daily \"sync\"","id":"m1"})");
  ASSERT_TRUE(m);
  EXPECT_EQ(meeting_to_json(*m),
            R"({"id":"m1","subject":"Daily \"sync\"","start":"2024-05-01T10:00","location":"","link":"","category":"","account":""})");
  EXPECT_EQ(meeting_list_to_json({}), "[]");
  // The second meeting gives each field its own letter, so two members swapped in the writer would
  // show: location must read "l" and link "k". The first is compared with meeting_to_json, which
  // ties the list's element form to the single form.
  EXPECT_EQ(meeting_list_to_json({*m, MeetingDto{"m2", "s", "t", "l", "k", "c", "a"}}),
            "[" + meeting_to_json(*m) +
                R"(,{"id":"m2","subject":"s","start":"t","location":"l","link":"k","category":"c","account":"a"}])");
}

// The method, organizer and attendees are filled in on purpose, so their absence from the text
// shows that the writer drops them, not that they were empty.
TEST(Writers, MailEventStoredFormLeavesOutTheInvitationFields) {
  MailEvent e{"u1", "acc", "Plan", "Room 1", "https://x/y", "2024-05-01T10:00", std::nullopt, {"2024-05-08"},
              3, true, "", "REQUEST", "boss@x", {{"me@x", "ACCEPTED"}}};
  const std::string stored = mail_event_to_json(e);
  EXPECT_EQ(stored,
            R"({"uid":"u1","accountId":"acc","subject":"Plan","location":"Room 1","link":"https://x/y",)"
            R"("start":"2024-05-01T10:00","recurrence":null,"exdates":["2024-05-08"],"sequence":3,)"
            R"("cancelled":true,"recurrenceId":""})");
  auto back = mail_event_from_json(stored);
  ASSERT_TRUE(back);
  // The expected value is the original with just those three fields cleared, so any other field
  // lost or changed on the way back breaks the equality.
  MailEvent without_invitation = e;
  without_invitation.method.clear();
  without_invitation.organizer.clear();
  without_invitation.attendees.clear();
  EXPECT_EQ(*back, without_invitation);

  e.recurrence = RecurrenceDto{"weekly", 2, {1, 3}, "count", "", 10};
  // The searched text runs on into "exdates", which pins that count is the last member of the
  // recurrence object and that the exception dates follow it directly.
  EXPECT_NE(mail_event_to_json(e).find(
                R"("recurrence":{"freq":"weekly","interval":2,"weekdays":[1,3],"end":"count","until":"","count":10},"exdates")"),
            std::string::npos);
}

TEST(Writers, CloudEventAndTheSharedMembers) {
  // An empty recurrence object is not the same as none: it reads as a rule with blank members and
  // interval 0, and is written out in full where a missing rule would give null.
  auto e = cloud_event_from_value(*json::parse(R"({"uid":"u","subject":"s","start":"t","recurrence":{}})"));
  ASSERT_TRUE(e);
  EXPECT_EQ(cloud_event_to_json(*e),
            R"({"uid":"u","recurrenceId":"","subject":"s","location":"","link":"","start":"t","startUtc":"",)"
            R"("recurrence":{"freq":"","interval":0,"weekdays":[],"end":"","until":"","count":0},"exdates":[],)"
            R"("sequence":0,"cancelled":false,"declined":false,"accountEmail":"","category":""})");
  EXPECT_EQ(cloud_event_list_to_json({}), "[]");

  // The field writers append a name and value to out without a separator, so the caller has to
  // push the comma between two of them.
  std::string out;
  recurrence_field_to_json(out, std::nullopt);
  out.push_back(',');
  exdates_field_to_json(out, {"2024-01-01", "2024-01-08"});
  out.push_back(',');
  // This is 2^64 - 1, the largest unsigned 64-bit value. Passing through a signed number or a
  // double would change its digits.
  archive_bytes_field_to_json(out, 18446744073709551615u);
  EXPECT_EQ(out, R"("recurrence":null,"exdates":["2024-01-01","2024-01-08"],"archiveBytes":18446744073709551615)");
}

TEST(Writers, AccountWithOnlyRequiredMembersWritesAllEleven) {
  // Five members are given and the other six come from defaults. Note that enabled defaults to
  // true, while the texts become "" and the numbers 0.
  auto a = mail_account_from_json(R"({"id":"a1","email":"me@x.com","host":"imap.x.com","port":993,"username":"me"})");
  ASSERT_TRUE(a);
  const std::string expected =
      R"({"id":"a1","email":"me@x.com","host":"imap.x.com","port":993,"username":"me","category":"",)"
      R"("enabled":true,"lastSync":0,"lastError":"","uidValidity":0,"lastUid":0})";
  EXPECT_EQ(mail_account_to_json(*a), expected);
  EXPECT_EQ(mail_account_reply_json(*a), expected);
  EXPECT_EQ(mail_account_list_to_json({*a, *a}), "[" + expected + "," + expected + "]");
  // The values differ from the defaults wherever a lost member could hide behind one: enabled is
  // false, lastSync is negative and uidValidity is the largest 32-bit unsigned number.
  MailAccount full{"a", "e", "h", 143, "u", "work", false, -5, "No se pudo (x)", 4294967295u, 7};
  EXPECT_EQ(mail_account_clone(full), full);
  EXPECT_EQ(*mail_account_list_from_json(mail_account_list_to_json({full})), std::vector<MailAccount>{full});
}

TEST(Writers, MailMessageLeavesOutAnEmptyBody) {
  MailMessage m{"k", "a", "INBOX", "<id@x>", "Ana", "ana@x", "Hola", "2024-05-01T10:00", "pre", "", true, false};
  // The shared start ends in a comma, so what follows shows whether body is there at all: with an
  // empty body the next member is hasInvite.
  const std::string head =
      R"({"id":"k","accountId":"a","folder":"INBOX","messageId":"<id@x>","fromName":"Ana","fromEmail":"ana@x",)"
      R"("subject":"Hola","date":"2024-05-01T10:00","preview":"pre",)";
  EXPECT_EQ(mail_message_to_json(m), head + R"("hasInvite":true,"hasRaw":false})");
  // The real line break must come out as a backslash and an n, since JSON does not allow a raw one
  // inside a string.
  m.body = "line\nnext";
  EXPECT_EQ(mail_message_to_json(m), head + R"("body":"line\nnext","hasInvite":true,"hasRaw":false})");
  EXPECT_EQ(mail_message_to_json(std::optional<MailMessage>()), "null");
  EXPECT_EQ(mail_message_list_to_json({}), "[]");
}

TEST(Writers, ProgressStatsAndImportSummaries) {
  EXPECT_EQ(mail_progress_to_json({"a", "INBOX", 50, 18446744073709551615u}),
            R"({"accountId":"a","folder":"INBOX","done":50,"total":18446744073709551615})");
  EXPECT_EQ(mail_stats_list_to_json({{"a", 10, 2, 3, 0}}),
            R"([{"accountId":"a","messages":10,"meetings":2,"folders":3,"archiveBytes":0}])");
  EXPECT_EQ(email_count_to_json({"x@y", 3}), R"({"email":"x@y","count":3})");

  // A skipped store still writes its zero counts and empty lists, and the accented letters pass
  // through unescaped.
  OutlookImportSummary skipped{"Buzón de ana@x", "ana@x", 0, 0, 0, {}, {}, "Añade primero la cuenta ana@x en la app"};
  EXPECT_EQ(outlook_import_summary_to_json(skipped),
            R"({"store":"Buzón de ana@x","accountEmail":"ana@x","events":0,"series":0,"ownAppointments":0,)"
            R"("reassigned":[],"leftOut":[],"skipped":"Añade primero la cuenta ana@x en la app"})");
  OutlookImportSummary done{"S", "s@x", 8, 1, 2, {{"b@x", 5}}, {{"c@x", 1}}, ""};
  EXPECT_EQ(outlook_import_summary_list_to_json({done}),
            R"([{"store":"S","accountEmail":"s@x","events":8,"series":1,"ownAppointments":2,)"
            R"("reassigned":[{"email":"b@x","count":5}],"leftOut":[{"email":"c@x","count":1}],"skipped":""}])");
}

TEST(Writers, EmailCountsLargestFirstStable) {
  // a@x and c@x tie at 3 and must keep their input order, so the sort has to be stable: 9, 5, then
  // a@x before c@x.
  auto sorted = sorted_email_counts({{"a@x", 3}, {"b@x", 5}, {"c@x", 3}, {"d@x", 9}});
  const std::vector<EmailCount> expected{{"d@x", 9}, {"b@x", 5}, {"a@x", 3}, {"c@x", 3}};
  EXPECT_EQ(sorted, expected);
  EXPECT_TRUE(sorted_email_counts({}).empty());
}

}  // namespace
}  // namespace quorvel
