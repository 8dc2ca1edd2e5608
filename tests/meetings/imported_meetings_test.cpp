/*
 * Checks how calendar text becomes meetings and how the stored list of them is kept.
 * read_ics_meetings is run over a table of texts, and its whole result is compared, so number,
 * order and every field count. add_new_meetings and prune_old_meetings change the list they are
 * given in place: the first goes by id, the second by start. The zone is pinned for the reading
 * test because starts, and the ids built from them, are in local time.
 */
#include "desktop/meetings/imported_meetings.hpp"

#include <gtest/gtest.h>

#include "../ical/tz_guard.hpp"

namespace quorvel::meetings {
namespace {

// The last two fields stay empty, which is also what the reader is expected to leave in them.
MeetingDto meeting(std::string id, std::string subject, std::string start, std::string location = "",
                   std::string link = "") {
  return MeetingDto{std::move(id), std::move(subject), std::move(start), std::move(location), std::move(link), "", ""};
}

TEST(ReadIcsMeetings, EveryEventOfTheFileAsTheParserReadsIt) {
  // Has to be set before any text is read: the zoned and UTC cases are converted to the local
  // zone, and their results are hours off in another one.
  testing::ScopedTz tz("Europe/Madrid");
  using M = std::vector<MeetingDto>;
  struct Case {
    const char* name;
    const char* text;
    M meetings;
  };
  // An id is "ics:", the uid, a bar and the start. Without a uid, summary and start joined by a
  // dash take its place. A missing summary shows as "Reunión" in the subject but stays empty in
  // the id, hence "ics:-2024-05-10T00:00|2024-05-10T00:00". A date alone starts at midnight. In
  // the last case the plain address of URL is passed over for the meeting link found in LOCATION,
  // which fills both fields.
  const Case cases[] = {
      {"plain event",
       "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:abc\r\nSUMMARY:Comit\xc3\xa9\\, semanal\r\nLOCATION:Sala 1\\; norte\r\n"
       "DTSTART:20240510T093000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
       M{meeting("ics:abc|2024-05-10T09:30", "Comit\xc3\xa9, semanal", "2024-05-10T09:30", "Sala 1; norte")}},
      {"no uid: summary and start stand in",
       "BEGIN:VEVENT\nSUMMARY:Reuni\xc3\xb3n de equipo\nDTSTART:20240510T093000\nEND:VEVENT\n",
       M{meeting("ics:Reuni\xc3\xb3n de equipo-2024-05-10T09:30|2024-05-10T09:30", "Reuni\xc3\xb3n de equipo",
                 "2024-05-10T09:30")}},
      {"no uid, no summary", "BEGIN:VEVENT\nDTSTART:20240510\nEND:VEVENT\n",
       M{meeting("ics:-2024-05-10T00:00|2024-05-10T00:00", "Reuni\xc3\xb3n", "2024-05-10T00:00")}},
      {"every event counts; one without start or cancelled gives none",
       "BEGIN:VEVENT\nUID:1\nDTSTART:20240510T090000\nEND:VEVENT\nBEGIN:VEVENT\nUID:0\nEND:VEVENT\n"
       "BEGIN:VEVENT\nUID:c\nSTATUS:CANCELLED\nDTSTART:20240512T090000\nEND:VEVENT\n"
       "BEGIN:VEVENT\nUID:2\nDTSTART:20240511T090000\nEND:VEVENT\n",
       M{meeting("ics:1|2024-05-10T09:00", "Reuni\xc3\xb3n", "2024-05-10T09:00"),
         meeting("ics:2|2024-05-11T09:00", "Reuni\xc3\xb3n", "2024-05-11T09:00")}},
      {"lines outside events are ignored", "UID:outside\nDTSTART:20240101\nBEGIN:VEVENT\nUID:in\nEND:VEVENT\n", M{}},
      // Zones as the mail intake reads them: Bogota's 09:30 is 16:30 in Madrid in May.
      {"zoned start", "BEGIN:VEVENT\nUID:z\nDTSTART;TZID=America/Bogota:20240510T093000\nEND:VEVENT\n",
       M{meeting("ics:z|2024-05-10T16:30", "Reuni\xc3\xb3n", "2024-05-10T16:30")}},
      {"utc start converted", "BEGIN:VEVENT\nUID:u\nDTSTART:20240510T093000Z\nEND:VEVENT\n",
       M{meeting("ics:u|2024-05-10T11:30", "Reuni\xc3\xb3n", "2024-05-10T11:30")}},
      // An alarm's texts are the alarm's: the event keeps its title and its link.
      {"alarm lines are not the event's",
       "BEGIN:VEVENT\nUID:n\nSUMMARY:Equipo\nDTSTART:20240510T093000\nDESCRIPTION:https://zoom.us/j/1\nBEGIN:VALARM\n"
       "SUMMARY:Alarm notification\nDESCRIPTION:https://meet.google.com/abc\nEND:VALARM\nEND:VEVENT\n",
       M{meeting("ics:n|2024-05-10T09:30", "Equipo", "2024-05-10T09:30", "", "https://zoom.us/j/1")}},
      // A continuation loses only its first blank: a link folded after its last character stays apart
      // from the next word.
      {"folded link",
       "BEGIN:VEVENT\nUID:f\nDTSTART:20240510T093000\nDESCRIPTION:Unirse: https://zoom.us/j/98765\n  Clave: 1\nEND:VEVENT\n",
       M{meeting("ics:f|2024-05-10T09:30", "Reuni\xc3\xb3n", "2024-05-10T09:30", "", "https://zoom.us/j/98765")}},
      {"url first", "BEGIN:VEVENT\nUID:l\nURL:https://example.com/agenda\nLOCATION:https://zoom.us/j/7\nDTSTART:20240510\nEND:VEVENT\n",
       M{meeting("ics:l|2024-05-10T00:00", "Reuni\xc3\xb3n", "2024-05-10T00:00", "https://zoom.us/j/7", "https://zoom.us/j/7")}},
  };
  // The case name goes into the failure message, and a failed case does not stop the ones after
  // it.
  for (const Case& c : cases) EXPECT_EQ(read_ics_meetings(c.text), c.meetings) << c.name;
}

// Only the id is compared. The incoming "a" does not overwrite the stored one although its subject
// differs, and the second "b" is dropped against the first of the same batch although its start
// differs.
TEST(ImportedMeetings, AddsOnlyNewIds) {
  std::vector<MeetingDto> list{meeting("a", "A", "2024-05-10T09:00")};
  add_new_meetings(list, {meeting("a", "other", "2024-05-10T09:00"), meeting("b", "B", "2024-05-11T09:00"),
                          meeting("b", "second b", "2024-05-12T09:00")});
  // The lines below index the list, so a wrong size has to end the test here.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].subject, "A");
  EXPECT_EQ(list[1].subject, "B");
}

// With a limit of 10:00, 09:59 and 09:59:59 go while 10:00 itself stays. A start that does not
// read as a time is never taken for old, so a hand-edited entry survives. The remaining entries
// keep their order.
TEST(ImportedMeetings, PrunesStrictlyOlderStartsOnly) {
  std::vector<MeetingDto> list{
      meeting("old", "", "2024-05-09T09:59"),     meeting("edge", "", "2024-05-09T10:00"),
      meeting("new", "", "2024-05-10T09:00:30"),  meeting("hand-edited", "", "mañana"),
      meeting("old-seconds", "", "2024-05-09T09:59:59"),
  };
  prune_old_meetings(list, *datetime::parse_date_time("2024-05-09T10:00"));
  std::vector<std::string> ids;
  for (const auto& m : list) ids.push_back(m.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"edge", "new", "hand-edited"}));
}

}  // namespace
}  // namespace quorvel::meetings
