/*
 * Checks the meeting list against written-out results, from the expansion of single events and
 * series to the merging of sources and the published JSON. The helpers build accounts and events
 * whose texts derive from their ids, so an expected value shows where a meeting came from. Most
 * expansion tests go through compute, which fixes today and unpacks the compact list into plain
 * meetings. The last two tests call the merge functions directly, where precedence between sources
 * matters.
 */
#include "desktop/meetings/meeting_list.hpp"

#include <gtest/gtest.h>

#include "desktop/meetings/published_meetings.hpp"
#include "records/records_json.hpp"

namespace quorvel::meetings {

using namespace datetime;
namespace {

// A Thursday. The horizon of 365 days therefore ends on 2027-03-05, the date that the limits in
// the tests below rest on.
const Day kToday = *parse_day("2026-03-05");

MailAccount account(std::string id, bool enabled = true) {
  MailAccount a;
  // Copied rather than moved, because the next two lines still read id.
  a.id = id;
  a.email = id + "@example.org";
  a.category = "cat-" + id;
  a.enabled = enabled;
  return a;
}

MailEvent single(std::string uid, std::string start, std::string account_id = "a") {
  MailEvent e;
  e.uid = std::move(uid);
  e.accountId = std::move(account_id);
  // Reads e.uid, since the parameter was moved from above.
  e.subject = "Reunión " + e.uid;
  e.location = "Sala";
  e.link = "https://meet.example/" + e.uid;
  e.start = std::move(start);
  return e;
}

// The braced rules in the tests fill the fields in order: freq, interval, weekdays, end, until,
// count. Weekday 1 is Monday.
MailEvent series(std::string uid, std::string start, RecurrenceDto rule, std::string account_id = "a") {
  MailEvent e = single(std::move(uid), std::move(start), std::move(account_id));
  e.recurrence = std::move(rule);
  return e;
}

std::vector<std::string> starts(const std::vector<MeetingDto>& meetings) {
  std::vector<std::string> out;
  for (const auto& m : meetings) out.push_back(m.start);
  return out;
}

std::vector<MeetingDto> compute(const std::vector<MailEvent>& events, const DeclinedSet& declined = {},
                                const std::vector<MailAccount>& accounts = {account("a")}) {
  // to_list builds the full texts, so the expectations can compare whole meetings and not the
  // compact form.
  return compute_meetings(events, declined, accounts, kToday).to_list();
}

TEST(ComputeMeetings, WeeklySeriesRunsFromItsFirstDayToAYearAhead) {
  const auto meetings = compute({series("w", "2026-03-02T10:00", {"weekly", 1, {1}, "", "", 0})});
  ASSERT_FALSE(meetings.empty());
  EXPECT_EQ(meetings[0], (MeetingDto{"mail:w|202603021000", "Reunión w", "2026-03-02T10:00", "Sala",
                                     "https://meet.example/w", "cat-a", "a@example.org"}));
  EXPECT_EQ(meetings[1].start, "2026-03-09T10:00");
  EXPECT_EQ(meetings[1].id, "mail:w|202603091000");
  // Mondays from 2 March 2026 up to 5 March 2027 (today + 365 days): the last is 1 March 2027.
  EXPECT_EQ(meetings.size(), 53u);
  EXPECT_EQ(meetings.back().start, "2027-03-01T10:00");
}

TEST(ComputeMeetings, SecondsInTheStartAreDroppedFromTheTexts) {
  const auto meetings = compute({single("s", "2026-03-06T08:15:42")});
  ASSERT_EQ(meetings.size(), 1u);
  EXPECT_EQ(meetings[0].id, "mail:s|202603060815");
  EXPECT_EQ(meetings[0].start, "2026-03-06T08:15");
}

TEST(ComputeMeetings, ExdatesOverridesAndCancellations) {
  const RecurrenceDto weekly{"weekly", 1, {1}, "until", "2026-03-31", 0};
  auto base = series("w", "2026-03-02T10:00", weekly);
  base.exdates = {"2026-03-09"};
  auto moved = single("w", "2026-03-17T12:00");
  moved.recurrenceId = "2026-03-16";
  auto dropped = single("w", "2026-03-23T10:00");
  dropped.recurrenceId = "2026-03-23";
  dropped.cancelled = true;

  // The rule gives the Mondays 2, 9, 16, 23 and 30 March. The exdate removes the 9th, the override
  // moves the 16th to the 17th, and the cancelled override removes the 23rd. The moved meeting
  // comes last because the list follows the order of the events, not of the starts.
  EXPECT_EQ(starts(compute({base, moved, dropped})),
            (std::vector<std::string>{"2026-03-02T10:00", "2026-03-30T10:00", "2026-03-17T12:00"}));
  EXPECT_EQ(compute({base, moved, dropped})[2].id, "mail:w|202603171200");

  auto cancelled = base;
  cancelled.cancelled = true;
  EXPECT_TRUE(compute({cancelled, moved}).empty()) << "a cancelled series takes its overrides along";
}

TEST(ComputeMeetings, WalkLimits) {
  // The until day itself occurs.
  const auto until = compute({series("u", "2026-03-25T09:00", {"daily", 1, {}, "until", "2026-03-31", 0})});
  // From 25 to 31 March, both included, is seven days.
  EXPECT_EQ(until.size(), 7u);
  EXPECT_EQ(until.back().start, "2026-03-31T09:00");

  // An until text that is no day still ends the walk where the day texts sort after it.
  const auto odd_until = compute({series("o", "2026-03-30T09:00", {"daily", 1, {}, "until", "2026-04", 0})});
  // "2026-03-31" sorts before "2026-04", while "2026-04-01" sorts after it because it is the
  // longer text with the same beginning.
  EXPECT_EQ(starts(odd_until), (std::vector<std::string>{"2026-03-30T09:00", "2026-03-31T09:00"}));

  // The 3000-occurrence cap counts from the first day, so an old daily series ends before today.
  const auto old = compute({series("d", "2017-01-01T07:00", {"daily", 1, {}, "", "", 0})});
  ASSERT_EQ(old.size(), 3000u);
  // The 3000th day is 2999 days after the first, 19 March 2025, almost a year before today.
  EXPECT_EQ(old.back().start, format_day(*parse_day("2017-01-01") + 2999) + "T07:00");

  // Exdates are not counted against the cap.
  auto with_exdate = series("e", "2026-03-05T07:00", {"daily", 1, {}, "count", "", 3});
  with_exdate.exdates = {"2026-03-06"};
  // The rule's own count does include the excluded day: the 5th, 6th and 7th use up the three, and
  // two remain.
  EXPECT_EQ(starts(compute({with_exdate})), (std::vector<std::string>{"2026-03-05T07:00", "2026-03-07T07:00"}));
}

TEST(ComputeMeetings, HorizonOfSingleEvents) {
  // The past has no limit, and the horizon day counts up to its last minute, while the day after
  // it is out. A start without a time gives no meeting.
  const auto meetings = compute({single("past", "2024-03-01T10:00"), single("far", "2027-03-06T10:00"),
                                 single("edge", "2027-03-05T23:59"), single("date-only", "2026-03-06")});
  EXPECT_EQ(starts(meetings), (std::vector<std::string>{"2024-03-01T10:00", "2027-03-05T23:59"}));
}

TEST(ComputeMeetings, AccountsAndDeclinedPairs) {
  const std::vector<MailAccount> accounts = {account("a"), account("off", false), account("b")};
  const auto invite_a = single("inv", "2026-03-10T10:00", "a");
  const auto invite_b = single("inv", "2026-03-10T10:00", "b");
  const auto invite_off = single("x", "2026-03-11T10:00", "off");
  const auto invite_nobody = single("y", "2026-03-12T10:00", "nobody");

  // The events of a disabled account and of an unknown one vanish without an error, and the two
  // copies of "inv" fall into one.
  auto both = compute({invite_a, invite_b, invite_off, invite_nobody}, {}, accounts);
  ASSERT_EQ(both.size(), 1u) << "the same uid and start collide: the first account's copy wins";
  EXPECT_EQ(both[0].account, "a@example.org");

  // Declining applies to the pair of uid and account, so the copy of the other account takes the
  // place of the first.
  auto declined_a = compute({invite_a, invite_b}, {{"inv", "a"}}, accounts);
  ASSERT_EQ(declined_a.size(), 1u);
  EXPECT_EQ(declined_a[0].account, "b@example.org");
  EXPECT_EQ(declined_a[0].category, "cat-b");

  EXPECT_TRUE(compute({invite_a}, {}, {account("a", false)}).empty());
  EXPECT_TRUE(compute({invite_a}, {}, {}).empty());
  // A later enabled account with the same id replaces an earlier one; a disabled one does not.
  auto renamed = account("a");
  renamed.category = "nueva";
  EXPECT_EQ(compute({invite_a}, {}, {account("a"), renamed})[0].category, "nueva");
  EXPECT_EQ(compute({invite_a}, {}, {account("a"), account("a", false)})[0].category, "cat-a");
}

TEST(ComputeMeetings, RulesThatNeverMatchGiveNothing) {
  // A weekly rule without weekdays does not fall back to the weekday of its start.
  EXPECT_TRUE(compute({series("n", "2026-03-05T10:00", {"weekly", 1, {}, "", "", 0})}).empty());
  EXPECT_TRUE(compute({series("n", "2026-03-05T10:00", {"yearly", 1, {}, "", "", 0})}).empty());
  // "none" is a single day, like an event without rule.
  EXPECT_EQ(compute({series("n", "2026-03-05T10:00", {"none", 1, {}, "", "", 0})}).size(), 1u);
}

TEST(MergeMeetingSources, StoredEventsWinOverCloudEventsWithTheirKey) {
  const auto stored = single("s", "2026-03-10T10:00");
  // Start and account both differ from the stored event, yet the two share a key, so this copy
  // must not reach the merged list.
  auto cloud_copy = single("s", "2026-03-10T18:00", "cloud:me@example.org");
  auto cloud_new = single("c", "2026-03-11T10:00", "cloud:me@example.org");
  CloudMeetings cloud{{cloud_copy, cloud_new, cloud_new}, {account("cloud:me@example.org")}, {{"c", "cloud:x"}}};

  const auto merged = merge_meeting_sources({stored}, {{"s", "a"}}, {account("a")}, cloud);
  ASSERT_EQ(merged.events.size(), 3u);
  EXPECT_EQ(merged.events[0], stored);
  EXPECT_EQ(merged.events[1], cloud_new);
  EXPECT_EQ(merged.events[2], cloud_new) << "two cloud events with one key are both kept";
  // The declined pairs of both sides are united, even one whose account is in neither list.
  EXPECT_EQ(merged.declined, (DeclinedSet{{"s", "a"}, {"c", "cloud:x"}}));
  ASSERT_EQ(merged.accounts.size(), 2u);
  EXPECT_EQ(merged.accounts[1].id, "cloud:me@example.org");
}

TEST(PublishedMeetings, FirstOfEachStartAndSubjectInSourceOrder) {
  const MeetingDto outlook{"o1", "Comité", "2026-03-10T10:00", "", "", "", ""};
  // Differs from the Outlook entry in its id alone, so it shows up only when there is no Outlook
  // list.
  const MeetingDto imported{"i1", "Comité", "2026-03-10T10:00", "", "", "", ""};
  const MeetingDto other{"i2", "Comité", "2026-03-10T11:00", "", "", "", ""};
  const std::vector<MeetingDto> outlook_list{outlook};
  EXPECT_EQ(merge_front_meetings(&outlook_list, {imported, other}), (std::vector<MeetingDto>{outlook, other}));
  EXPECT_EQ(merge_front_meetings(nullptr, {imported, other}), (std::vector<MeetingDto>{imported, other}));

  // The mail meetings follow; one whose start and subject came before is left out, whatever its id.
  auto same_as_front = single("f", "2026-03-10T11:00");
  // Now start and subject equal those of `other`, while id, place and link differ.
  same_as_front.subject = "Comité";
  auto twin = single("t2", "2026-03-12T09:00");
  twin.subject = "Reunión t1";
  const auto mail = compute_meetings({same_as_front, single("t1", "2026-03-12T09:00"), twin}, {}, {account("a")}, kToday);
  // All three are still here: the expansion compares uid and minute, and the uids differ. Start
  // and subject count only at publishing.
  ASSERT_EQ(mail.size(), 3u);
  const auto list = mail.to_list();
  // list[0] falls to `other` and list[2] to list[1], which has the same start and subject.
  EXPECT_EQ(published_meetings_json({outlook, other}, mail), meeting_list_to_json({outlook, other, list[1]}));
  // Without front meetings list[0] appears, but the twin still falls to list[1], so mail meetings
  // are also compared with one another.
  EXPECT_EQ(published_meetings_json({}, mail), meeting_list_to_json({list[0], list[1]}));
  EXPECT_EQ(published_meetings_json({}, {}), "[]");

  // The key is the text "{start}|{subject}": a start with a bar in it can take a mail meeting's key.
  auto barred = single("b", "2026-03-13T09:00");
  barred.subject = "x|y";
  // Both keys read "2026-03-13T09:00|x|y": here the bar sits in the start, in the mail meeting it
  // sits in the subject.
  const MeetingDto odd{"o2", "y", "2026-03-13T09:00|x", "", "", "", ""};
  EXPECT_EQ(published_meetings_json({odd}, compute_meetings({barred}, {}, {account("a")}, kToday)),
            meeting_list_to_json({odd}));
}

}  // namespace
}  // namespace quorvel::meetings
