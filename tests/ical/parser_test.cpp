/*
 * Runs iCalendar text, from fixtures and from strings written in place, through the helpers for
 * unfolding, unescaping, dates and parameters, and then through parse_ics as a whole. Starts,
 * excluded days and moved days come out as local times, so tests whose results depend on the
 * machine's zone hold a ScopedTz guard while they parse. Several tests index the returned events
 * or compare them as lists, so they also rely on the events keeping the order of the text.
 */
#include "ical/parser.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "tz_guard.hpp"

namespace quorvel::ical {
namespace {

// The account is the one event() fills in, so parsed events can be compared whole with those built
// by hand.
std::vector<MailEvent> parse_fixture(const char* name) { return parse_ics(testing::ics_fixture(name), "acc-1"); }

// Fields not set here keep the defaults of MailEvent. Comparing a parsed event with the result
// therefore also checks that the parser left alone each field the test does not mention.
MailEvent event(std::string uid, std::string subject, std::string start) {
  MailEvent e;
  e.uid = std::move(uid);
  e.accountId = "acc-1";
  e.subject = std::move(subject);
  e.start = std::move(start);
  return e;
}

// Keeps the order and any repeated ids, so one comparison shows which events survived, how many,
// and in what sequence.
std::vector<std::string> uids(const std::vector<MailEvent>& events) {
  std::vector<std::string> out;
  for (const MailEvent& e : events) out.push_back(e.uid);
  return out;
}

TEST(Unfold, JoinsContinuationsWithoutTheirFirstCharacter) {
  // The first line begins with a space but has no line before it to join, so it stays whole. The
  // line with three spaces loses just one, which leaves two before "three". Both carriage returns
  // after D are dropped.
  const UnfoldedLines u = unfold_lines(" lead\r\nA\r\n B\r\n\tC\r\n   three\nD\r\r\nE");
  EXPECT_EQ(u.lines, (std::vector<std::string_view>{" lead", "ABC  three", "D", "E"}));
  // An empty line can be continued too: " Y" joins it and gives "Y". The final line break leaves
  // an empty last line.
  EXPECT_EQ(unfold_lines("X\n\n Y\n").lines, (std::vector<std::string_view>{"X", "Y", ""}));
}

// Each kind of escape is replaced over the whole text in turn, not in a single pass from the left.
// A backslash before a letter with no meaning, as in the x case, stays as written.
TEST(Unescape, EscapesInTheirFixedOrder) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a\\, b\\; c", "a, b; c"},
      {"uno\\ndos\\Ntres", "uno dos tres"},
      {"C:\\\\dir", "C:\\dir"},
      {"\\\\n", "\\ "},  // the line break is replaced before the backslash
      {"\\\\\\,", "\\,"},
      {"\\x", "\\x"},
  };
  for (const Case& c : cases) EXPECT_EQ(ics_unescape(c.in), c.out) << c.in;
}

TEST(DateTime, DatesAndDateTimesAsLocalTime) {
  testing::ScopedTz tz("Europe/Madrid");
  struct Case {
    const char* value;
    const char* start;  // "" when absent
  };
  // A time part of the wrong shape, such as T1000 or X100000, falls back to midnight of the day.
  // One of the right shape but out of range, such as T250000, makes the whole value absent. Z
  // moves the time, by one hour in January and two in July, while a trailing +0100 is ignored.
  const Case cases[] = {
      {"20240105", "2024-01-05T00:00"},
      {"20240105T100000", "2024-01-05T10:00"},
      {"20240105T100000Z", "2024-01-05T11:00"},
      {"20240705T230000Z", "2024-07-06T01:00"},
      {"20240105T1000", "2024-01-05T00:00"},
      {"  20240105T100000  ", "2024-01-05T10:00"},
      {"20240105T100000+0100", "2024-01-05T10:00"},
      {"20240105X100000", "2024-01-05T00:00"},
      {"2024010", ""},
      {"2024-01-05", ""},
      {"20240230", ""},
      {"20240105T250000", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_ics_datetime(c.value).value_or(""), c.start) << c.value;
  // The value is turned into local time before the day is taken: 23:00 UTC on 5 July is 01:00 on
  // the 6th in Madrid.
  EXPECT_EQ(date_key("20240705T230000Z").value_or(""), "2024-07-06");
  EXPECT_FALSE(date_key("bad"));
}

TEST(DateTime, ExdateKeysSkipUnreadablePieces) {
  testing::ScopedTz tz("Europe/Madrid");
  // Each call appends to the same list, so several EXDATE lines can add up. In the third call
  // "bad" and the empty piece between the commas are passed over without losing the good day after
  // them.
  std::vector<std::string> keys;
  exdate_keys("20240105T090000,20240112T090000", keys);
  exdate_keys("20240119", keys);
  exdate_keys("bad,,20240126", keys);
  EXPECT_EQ(keys, (std::vector<std::string>{"2024-01-05", "2024-01-12", "2024-01-19", "2024-01-26"}));
}

// The old form of a rule is kept only where it means what the rule means, for a start without zone;
// every repeating event keeps its lines for the expansion in its own zone.
TEST(Rrule, OldFormOnlyWhereItMeansTheSame) {
  // An UNTIL that ends in Z falls on a local day only once a zone is known, so the expected end
  // dates below hold for Madrid.
  testing::ScopedTz tz("Europe/Madrid");
  using W = std::vector<std::uint32_t>;
  struct Case {
    const char* start;  // DTSTART's name part and value
    const char* rule;
    // Empty when the old form cannot say the same as the rule.
    std::optional<RecurrenceDto> old;
  };
  // Weekdays in the old form count Monday as 1, so MO,WE is {1, 3}; the parsed rule itself counts
  // Monday as 0. A WEEKLY rule without BYDAY takes the weekday of DTSTART, here Monday. The last
  // two values are the end date and the count, left empty or zero when the end kind does not use
  // them.
  const Case cases[] = {
      {"DTSTART:20240101T090000", "FREQ=WEEKLY;BYDAY=MO,WE;INTERVAL=2", RecurrenceDto{"weekly", 2, W{1, 3}, "never", "", 0}},
      {"DTSTART:20240101T090000", "FREQ=WEEKLY", RecurrenceDto{"weekly", 1, W{1}, "never", "", 0}},
      {"DTSTART:20240101T090000", "FREQ=DAILY;INTERVAL=+4", RecurrenceDto{"daily", 4, W{}, "never", "", 0}},
      {"DTSTART:20240115T090000", "FREQ=MONTHLY;COUNT=6", RecurrenceDto{"monthly", 1, W{}, "count", "", 6}},
      // UNTIL is an instant: 08:59 UTC on the 30th is before that day's 10:00 in Madrid.
      {"DTSTART:20240101T100000", "FREQ=DAILY;UNTIL=20240330T085959Z", RecurrenceDto{"daily", 1, W{}, "until", "2024-03-29", 0}},
      {"DTSTART:20240101T100000", "FREQ=DAILY;UNTIL=20240331", RecurrenceDto{"daily", 1, W{}, "until", "2024-03-31", 0}},
      {"DTSTART:20240131T090000", "FREQ=MONTHLY;COUNT=6", std::nullopt},  // months without a 31st
      {"DTSTART:20240101T090000", "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR", std::nullopt},
      {"DTSTART:20240101T090000", "FREQ=WEEKLY;BYDAY=TU", std::nullopt},  // DTSTART is not a Tuesday
      {"DTSTART:20240101T090000", "FREQ=MONTHLY;BYDAY=-1FR", std::nullopt},
      {"DTSTART:20240101T090000", "FREQ=MONTHLY;BYMONTHDAY=1,15", std::nullopt},
      {"DTSTART:20240101T090000", "FREQ=YEARLY", std::nullopt},
      {"DTSTART;TZID=America/New_York:20240101T090000", "FREQ=DAILY", std::nullopt},
      {"DTSTART:20240101T090000Z", "FREQ=DAILY", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("BEGIN:VEVENT\r\nUID:u\r\n") + c.start + "\r\nRRULE:" + c.rule + "\r\nEND:VEVENT\r\n";
    const auto events = parse_ics(text, "acc");
    ASSERT_EQ(events.size(), 1u) << c.rule;
    EXPECT_EQ(events[0].recurrence, c.old) << c.start << " " << c.rule;
    EXPECT_NE(events[0].series.find(std::string("RRULE:") + c.rule), std::string::npos) << c.rule;
  }
  // What no rule of ours follows keeps its first occurrence and no rule at all.
  for (const char* rule : {"FREQ=HOURLY;COUNT=3", "FREQ=DAILY;UNTIL=soon", "INTERVAL=2", "FREQ=YEARLY;BYWEEKNO=20"}) {
    // HOURLY can be parsed as a rule but expands to DTSTART alone, so it is treated here like the
    // rules that cannot be read: the event stays and does not repeat.
    const auto events = parse_ics(std::string("BEGIN:VEVENT\r\nUID:u\r\nDTSTART:20240101T090000\r\nRRULE:") + rule +
                                      "\r\nEND:VEVENT\r\n",
                                  "acc");
    ASSERT_EQ(events.size(), 1u) << rule;
    EXPECT_EQ(events[0].start, "2024-01-01T09:00") << rule;
    EXPECT_FALSE(events[0].recurrence) << rule;
    EXPECT_EQ(events[0].series, "") << rule;
  }
}

// The name is matched whole and without regard to case, and the value comes back in upper case
// without its quotes. The text before the first semicolon is the property's own name, so PARTSTAT
// there does not count. "-" stands for an absent result, which keeps it apart from an empty value.
TEST(Partstat, FirstParameterOfThatName) {
  EXPECT_EQ(partstat_param("ATTENDEE;PARTSTAT=accepted").value_or("-"), "ACCEPTED");
  EXPECT_EQ(partstat_param("ATTENDEE;CN=A;partstat=\"tentative\";PARTSTAT=DECLINED").value_or("-"), "TENTATIVE");
  EXPECT_EQ(partstat_param("ATTENDEE;X-PARTSTAT=ACCEPTED").value_or("-"), "-");
  EXPECT_EQ(partstat_param("PARTSTAT=ACCEPTED").value_or("-"), "-");
  EXPECT_EQ(partstat_param("ATTENDEE").value_or("-"), "-");
}

TEST(ParseIcs, RecurringSeriesWithExceptionsAndOverride) {
  testing::ScopedTz tz("Europe/Madrid");
  const auto events = parse_fixture("series.ics");
  ASSERT_EQ(events.size(), 2u);

  MailEvent series = event("series-1@example.com", "Revisión semanal", "2024-01-08T09:30");
  series.location = "Sala 3";
  series.link = "https://teams.microsoft.com/l/meetup-join/19%3ameeting_abc/0?context=x";
  // UNTIL is 01:59 on 1 April in Madrid: that day's 09:30 is past it.
  series.recurrence = RecurrenceDto{"weekly", 2, {1, 3}, "until", "2024-03-31", 0};
  // With an interval of two weeks from Monday 8 January, the rule takes the weeks of 8 January, 22
  // January and 5 February. These three days are a Wednesday, a Monday and a Wednesday inside
  // them, so each one removes a real occurrence.
  series.exdates = {"2024-01-10", "2024-01-22", "2024-01-24"};
  series.sequence = 2;
  EXPECT_NE(events[0].series.find("RRULE:FREQ=WEEKLY"), std::string::npos);
  // The kept lines are copied from the result, because their exact text is not under test here.
  // The check above has already made sure that the rule is among them; without the copy the whole
  // comparison would fail.
  series.series = events[0].series;
  series.method = "REQUEST";
  series.organizer = "marta.gil@example.com";
  series.attendees = {{"yo@example.com", "NEEDS-ACTION"}};
  EXPECT_EQ(events[0], series);

  MailEvent moved = event("series-1@example.com", "Revisión semanal (movida)", "2024-02-06T11:30");
  // The id names the day the occurrence had in the series, Monday the 5th, while start holds its
  // new place on the 6th. Location, link, attendees and rule remain at their defaults, so an
  // override does not take them over from its series.
  moved.recurrenceId = "2024-02-05";
  moved.sequence = 3;
  moved.method = "REQUEST";
  EXPECT_EQ(events[1], moved);
}

TEST(ParseIcs, CancellationByMethodOrStatus) {
  testing::ScopedTz tz("Europe/Madrid");
  const auto cancelled = parse_fixture("cancel.ics");
  ASSERT_EQ(cancelled.size(), 1u);
  EXPECT_TRUE(cancelled[0].cancelled);
  EXPECT_EQ(cancelled[0].method, "CANCEL");
  EXPECT_EQ(cancelled[0].start, "2024-03-15T10:00");
  EXPECT_EQ(cancelled[0].sequence, 4);

  // STATUS is trimmed and read without regard to case. The METHOD line stands between the second
  // and third events, which shows how far it reaches, and the third event's own METHOD must not
  // replace it.
  const auto events = parse_ics(
      "BEGIN:VEVENT\nUID:a\nDTSTART:20240101\nSTATUS: cancelled \nEND:VEVENT\n"
      "BEGIN:VEVENT\nUID:b\nDTSTART:20240101\nEND:VEVENT\n"
      "METHOD:cancel\n"
      "BEGIN:VEVENT\nUID:c\nDTSTART:20240101\nMETHOD:REQUEST\nEND:VEVENT\n",
      "acc-1");
  ASSERT_EQ(uids(events), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(events[0].cancelled);
  // This event is already closed when the METHOD line is met, so the calendar method does not
  // reach back to it.
  EXPECT_FALSE(events[1].cancelled);
  EXPECT_TRUE(events[2].cancelled);  // the calendar method, read outside events only
  EXPECT_EQ(events[2].method, "CANCEL");
}

TEST(ParseIcs, ReplyWithOrganizerAndAttendees) {
  testing::ScopedTz tz("Europe/Madrid");
  const auto events = parse_fixture("reply.ics");
  ASSERT_EQ(events.size(), 1u);
  const MailEvent& reply = events[0];
  EXPECT_EQ(reply.method, "REPLY");
  // One of the attendees has declined, but a refusal does not cancel the event itself.
  EXPECT_FALSE(reply.cancelled);
  EXPECT_EQ(reply.subject, "Reunión");
  EXPECT_EQ(reply.recurrenceId, "2024-02-05");
  EXPECT_EQ(reply.start, "2024-02-06T11:30");
  // "mailto:" is removed before "MAILTO:", each only as a leading run.
  EXPECT_EQ(reply.organizer, "mailto:marta.gil@example.com");
  EXPECT_EQ(reply.attendees, (std::vector<Attendee>{{"ana.lopez@example.com", "ACCEPTED"},
                                                    {"luis@example.com", ""},
                                                    {"mailto:pia@example.com", "DECLINED"}}));
}

TEST(ParseIcs, ZonedStartsInBothHemispheres) {
  testing::ScopedTz tz("Europe/Madrid");
  const auto events = parse_fixture("hemispheres.ics");
  std::vector<std::pair<std::string, std::string>> starts;
  for (const MailEvent& e : events) starts.emplace_back(e.uid, e.start);
  // Midnight in Madrid on 15 January is 10:00 in Sydney at +11, and 02:00 on 15 June is 10:00
  // there at +10. Using one fixed offset for Sydney would put one of the two an hour off.
  EXPECT_EQ(starts, (std::vector<std::pair<std::string, std::string>>{
                        {"ny-summer", "2024-07-01T16:00"},
                        {"ny-winter", "2024-01-15T16:00"},
                        {"sydney-january", "2024-01-15T00:00"},
                        {"sydney-june", "2024-06-15T02:00"},
                        {"sydney-december", "2024-12-20T00:00"},
                        {"zoned-but-utc", "2024-12-20T11:00"},
                        {"zoned-day", "2024-12-20T00:00"},
                    }));
}

// A zoned series keeps its lines and its zone, and no old-form rule that would repeat the first
// local time; its excluded and moved days are the local days of those occurrences.
TEST(ParseIcs, ZonedSeriesKeepsItsLinesAndZone) {
  // Both zones have equal offsets before and after, so their clocks never change and the expected
  // times follow from -0500 alone.
  const char* text =
      "BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\nTZID:Bogota\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
      "TZOFFSETFROM:-0500\r\nTZOFFSETTO:-0500\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
      "BEGIN:VTIMEZONE\r\nTZID:Unused\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
      "TZOFFSETFROM:+0300\r\nTZOFFSETTO:+0300\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
      "BEGIN:VEVENT\r\nUID:fri\r\nDTSTART;TZID=Bogota:20240105T200000\r\n"
      "RRULE:FREQ=WEEKLY;BYDAY=FR;COUNT=3\r\nEXDATE;TZID=Bogota:20240112T200000\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:fri\r\nRECURRENCE-ID;TZID=Bogota:20240119T200000\r\n"
      "DTSTART;TZID=Bogota:20240119T210000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  testing::ScopedTz tz("Europe/Madrid");
  const auto events = parse_ics(text, "acc");
  ASSERT_EQ(events.size(), 2u);
  // 20:00 on Friday 5 January at -0500 is 01:00 UTC on Saturday, which is 02:00 in Madrid. The
  // excluded 12th and the moved 19th cross midnight in the same way and become the 13th and the
  // 20th.
  EXPECT_EQ(events[0].start, "2024-01-06T02:00");
  EXPECT_FALSE(events[0].recurrence);
  EXPECT_EQ(events[0].exdates, std::vector<std::string>{"2024-01-13"});
  EXPECT_EQ(events[1].recurrenceId, "2024-01-20");
  EXPECT_NE(events[0].series.find("TZID:Bogota"), std::string::npos);
  // Only the time zone the event refers to is carried along with its lines.
  EXPECT_EQ(events[0].series.find("Unused"), std::string::npos);
  // The override has no rule of its own, so there is nothing to expand and no lines are kept.
  EXPECT_EQ(events[1].series, "");
}

TEST(ParseIcs, ZonedStartFollowsMachineZone) {
  testing::ScopedTz tz("America/New_York");
  const auto events = parse_fixture("hemispheres.ics");
  // An assertion that stops the test, because the lines below index up to the third event.
  ASSERT_GE(events.size(), 3u);
  // These are the same instants that the Madrid test reads: 14:00 UTC is 10:00 in New York in
  // July, and 23:00 UTC on 14 January is 18:00 there, still on the 14th.
  EXPECT_EQ(events[0].start, "2024-07-01T10:00");
  EXPECT_EQ(events[2].start, "2024-01-14T18:00");
}

TEST(ParseIcs, FoldedLinesWithCrLf) {
  testing::ScopedTz tz("Europe/Madrid");
  const auto events = parse_fixture("folded.ics");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].uid, "folded-1@example.com");
  // Lines must be joined before values are read, or the subject and the link below would end at
  // the first fold. Removing more than one space at a fold would run words together.
  EXPECT_EQ(events[0].subject, "Una reunión con un título muy largo que continúa en la línea siguiente");
  EXPECT_EQ(events[0].link,
            "https://teams.microsoft.com/l/meetup-join/19%3ameeting_Zm9sZGVkX/0?context=%7b%22Tid%22%7d");
  EXPECT_EQ(events[0].start, "2024-03-05T09:30");
}

TEST(ParseIcs, EscapedAndBlankTexts) {
  const auto events = parse_fixture("escapes.ics");
  ASSERT_EQ(uids(events), (std::vector<std::string>{"escapes-1", "blank-summary", "no-summary"}));
  EXPECT_EQ(events[0].subject, "Presupuesto, revisión final ; fase 2");
  // The n of the folder name is lost because a backslash followed by n becomes a space before
  // doubled backslashes are reduced to one.
  EXPECT_EQ(events[0].location, "C:\\Salas\\ ueva, planta 1");
  EXPECT_EQ(events[0].start, "2024-01-05T00:00");
  // An event whose summary is blank or absent gets this fixed subject, so the field is not left
  // empty.
  EXPECT_EQ(events[1].subject, "Reunión");
  EXPECT_EQ(events[2].subject, "Reunión");
  EXPECT_EQ(events[2].start, "2024-01-05T00:00");
}

TEST(ParseIcs, EventsWithoutUidAreLeftOut) {
  EXPECT_EQ(uids(parse_fixture("no_uid.ics")), (std::vector<std::string>{"kept"}));
}

TEST(ParseIcs, ComponentStructure) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> uids;
  };
  // A new BEGIN:VEVENT discards an event still open, and one still open at the end of the text is
  // dropped. END:VEVENT closes the event even while an alarm inside it is open. An event needs
  // both a UID and a readable DTSTART to be returned, so X-UID and UIDS leave the last case with
  // none.
  const Case cases[] = {
      {"no events", "BEGIN:VCALENDAR\nMETHOD:REQUEST\nEND:VCALENDAR\n", {}},
      {"time zone only", "BEGIN:VTIMEZONE\nTZID:X\nBEGIN:STANDARD\nTZOFFSETTO:+0100\nEND:STANDARD\nEND:VTIMEZONE\n",
       {}},
      {"text order", "BEGIN:VEVENT\nUID:1\nDTSTART:20240101\nEND:VEVENT\nBEGIN:VEVENT\nUID:2\nDTSTART:20240101\nEND:VEVENT",
       {"1", "2"}},
      {"unterminated first",
       "BEGIN:VEVENT\nUID:lost\nDTSTART:20240101\nBEGIN:VEVENT\nUID:2\nDTSTART:20240101\nEND:VEVENT\n", {"2"}},
      {"unterminated last", "BEGIN:VEVENT\nUID:1\nDTSTART:20240101\nEND:VEVENT\nBEGIN:VEVENT\nUID:2\nDTSTART:20240101\n",
       {"1"}},
      {"lower-case component lines", "begin:vevent\nuid:1\ndtstart:20240101\nend:vevent\n", {"1"}},
      {"end inside alarm", "BEGIN:VEVENT\nUID:1\nDTSTART:20240101\nBEGIN:VALARM\nEND:VEVENT\n", {"1"}},
      {"no start", "BEGIN:VEVENT\nUID:1\nEND:VEVENT\n", {}},
      {"unreadable start", "BEGIN:VEVENT\nUID:1\nDTSTART:tomorrow\nEND:VEVENT\n", {}},
      {"names must match whole", "BEGIN:VEVENT\nX-UID:1\nUIDS:2\nDTSTART:20240101\nEND:VEVENT\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(uids(parse_ics(c.text, "acc-1")), c.uids) << c.name;
}

TEST(ParseIcs, PropertyRules) {
  const auto events = parse_ics(
      "BEGIN:VEVENT\n"
      "UID:1\n"
      "DTSTART:20240101T080000\n"
      "DTSTART;VALUE=DATE:20240102\n"
      "RRULE:FREQ=DAILY\n"
      "RRULE:FREQ=YEARLY\n"
      "SEQUENCE: +7 \n"
      "RECURRENCE-ID;RANGE=THISANDFUTURE:20240105T090000\n"
      "URL;VALUE=URI:https://example.com/agenda\n"
      "BEGIN:VALARM\n"
      "DESCRIPTION:https://zoom.us/j/1\n"
      "SUMMARY:Alarma\n"
      "END:VALARM\n"
      "DESCRIPTION:Sala: https://zoom.us/j/2\n"
      "no colon here\n"
      "END:VEVENT\n"
      "BEGIN:VEVENT\nUID:2\nDTSTART:20240101\nSEQUENCE:seven\nRECURRENCE-ID:later\nEND:VEVENT\n",
      "acc-9");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].accountId, "acc-9");
  EXPECT_EQ(events[0].start, "2024-01-02T00:00");  // the later DTSTART
  EXPECT_FALSE(events[0].recurrence);              // the later RRULE could not be read
  EXPECT_EQ(events[0].sequence, 7);
  // The RANGE parameter has no effect on the result, and the time of day is dropped: just the day
  // identifies the occurrence.
  EXPECT_EQ(events[0].recurrenceId, "2024-01-05");
  EXPECT_EQ(events[0].subject, "Reunión");  // the alarm's summary is not the event's
  // The alarm's address is skipped like its summary, and the meeting address in the event's
  // description is chosen over the plain one in URL.
  EXPECT_EQ(events[0].link, "https://zoom.us/j/2");
  // An unreadable SEQUENCE or RECURRENCE-ID falls back to zero or to empty text and the event is
  // kept, whereas an unreadable DTSTART would drop it.
  EXPECT_EQ(events[1].sequence, 0);
  EXPECT_EQ(events[1].recurrenceId, "");
}

}  // namespace
}  // namespace quorvel::ical
