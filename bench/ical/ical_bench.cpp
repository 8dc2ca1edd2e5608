// Parses one generated calendar of 10,000 events with parse_ics and with libical's parser, in the
// same run, and prints each one's throughput and their ratio.
//   ical_bench            both parsers, several rounds each
//   ical_bench --ours     our parser once, for an instruction count per byte:
//     valgrind --tool=callgrind --toggle-collect='quorvel::ical::parse_ics*' ical_bench --ours
//     (the goal is under 55 instructions per byte)
#include <libical/ical.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "ical/parser.hpp"

namespace {

// Also the count main expects back from parse_ics, so the size of the calendar and the exit check
// change together.
constexpr int kEvents = 10000;

const char* const kHeader =
    "BEGIN:VCALENDAR\r\n"
    "PRODID:-//Quorvel bench//ES\r\n"
    "VERSION:2.0\r\n"
    "METHOD:REQUEST\r\n"
    "BEGIN:VTIMEZONE\r\n"
    "TZID:Romance Standard Time\r\n"
    "BEGIN:STANDARD\r\n"
    "DTSTART:16010101T030000\r\n"
    "TZOFFSETFROM:+0200\r\n"
    "TZOFFSETTO:+0100\r\n"
    "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\n"
    "END:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\n"
    "DTSTART:16010101T020000\r\n"
    "TZOFFSETFROM:+0100\r\n"
    "TZOFFSETTO:+0200\r\n"
    "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\n"
    "END:DAYLIGHT\r\n"
    "END:VTIMEZONE\r\n";

// A calendar like the ones mail programs export: zoned and UTC starts, series with exceptions,
// folded descriptions full of addresses, attendees and alarms.
std::string make_calendar() {
  // The text depends only on the loop index, with no random part, so every run parses the same
  // bytes and the figures can be compared.
  std::string text = kHeader;
  char buf[2048];
  for (int i = 0; i < kEvents; ++i) {
    const int month = 1 + i % 12;
    // Days stop at 28, so the date exists in every month, February included. Hours run from 8 to
    // 17, so the end hour below is at most 18.
    const int day = 1 + i % 28;
    const int hour = 8 + i % 10;
    // snprintf cuts whatever passes the buffer without a word, so a longer event needs a larger
    // buf. The second "%s" writes a start line that stops after the year, with DTEND straight
    // behind it, until the insert below.
    std::snprintf(buf, sizeof buf,
                  "BEGIN:VEVENT\r\n"
                  "UID:040000008200E00074C5B7101A82E0080000000%08d@example.com\r\n"
                  "DTSTAMP:20240101T120000Z\r\n"
                  "SEQUENCE:%d\r\n"
                  "SUMMARY:Revisi\xc3\xb3n del proyecto %d\\, fase %d\\; seguimiento\r\n"
                  "LOCATION:Sala %d\\, planta 2\r\n"
                  "DESCRIPTION:Hola equipo\\,\\n\\nRepasamos el estado del proyecto y los pr\xc3\xb3ximos pa\r\n"
                  " sos.\\n\\nUnirse: https://teams.microsoft.com/l/meetup-join/19%%3ameeting_%08d%%40thr\r\n"
                  " ead.v2/0?context=%%7b%%22Tid%%22%%3a%%22abc%%22%%7d\\nAyuda: https://aka.ms/JoinTeam\r\n"
                  " sMeeting\\nPrivacidad: https://privacy.microsoft.com/es-es/privacystatement\r\n"
                  "ORGANIZER;CN=Marta Gil:mailto:marta.gil@example.com\r\n"
                  "ATTENDEE;CN=Ana L\xc3\xb3pez;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:Ana.Lopez@example.com\r\n"
                  "ATTENDEE;CN=Luis P\xc3\xa9rez;ROLE=OPT-PARTICIPANT;PARTSTAT=ACCEPTED:mailto:luis@example.com\r\n"
                  "%s"
                  "%s"
                  "DTEND;TZID=Romance Standard Time:2024%02d%02dT%02d3000\r\n"
                  "STATUS:CONFIRMED\r\n"
                  "TRANSP:OPAQUE\r\n"
                  "X-MICROSOFT-CDO-BUSYSTATUS:BUSY\r\n"
                  "BEGIN:VALARM\r\n"
                  "ACTION:DISPLAY\r\n"
                  "DESCRIPTION:Recordatorio\r\n"
                  "TRIGGER:-PT15M\r\n"
                  "END:VALARM\r\n"
                  "END:VEVENT\r\n",
                  i, i % 5, i, i % 7, i % 9, i,
                  i % 3 == 0 ? "RRULE:FREQ=WEEKLY;INTERVAL=1;BYDAY=MO,WE,FR;UNTIL=20241231T230000Z\r\n"
                               "EXDATE;TZID=Romance Standard Time:20240115T090000,20240122T090000\r\n"
                             : "",
                  i % 2 == 0 ? "DTSTART;TZID=Romance Standard Time:2024" : "DTSTART:2024",
                  month, day, hour + 1);
    // Appended before buf is used again for the rest of the start line.
    text += buf;
    // The start line: the zoned form above is completed here, the UTC form gets its Z.
    std::snprintf(buf, sizeof buf, "%02d%02dT%02d0000%s\r\n", month, day, hour, i % 2 == 0 ? "" : "Z");
    const std::string marker = "DTEND;";
    // Searching from the end finds the event just added and scans only its tail, so the cost does
    // not grow with the text. For i = 0, "0101T080000" goes in after "2024"; for i = 1,
    // "0202T090000Z" does. No later line of the event may contain "DTEND;", or the insert would
    // land there.
    const std::size_t at = text.rfind(marker);
    text.insert(at, buf);
  }
  text += "END:VCALENDAR\r\n";
  return text;
}

std::size_t ours(const std::string& text) { return quorvel::ical::parse_ics(text, "bench").size(); }

// Counting the events and freeing the tree happen inside the timed call, so libical's figure
// includes both.
std::size_t theirs(const std::string& text) {
  icalcomponent* calendar = icalparser_parse_string(text.c_str());
  std::size_t events = 0;
  // The kind filter passes over the VTIMEZONE. The first and next calls share a position kept
  // inside the calendar component, so the loop must not start another walk on it.
  for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e != nullptr;
       e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
    ++events;
  }
  icalcomponent_free(calendar);
  return events;
}

// Keeps the fastest round, since other work on the machine can only add time. `events` holds the
// last round's count; with zero rounds it stays untouched and the result is 1e9.
template <typename Fn>
double best_seconds(Fn&& fn, const std::string& text, int rounds, std::size_t& events) {
  double best = 1e9;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    events = fn(text);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  // Built before any clock starts, so generating the text is in neither figure.
  const std::string text = make_calendar();
  if (argc > 1 && std::strcmp(argv[1], "--ours") == 0) {
    // The byte count printed here is the divisor for callgrind's instruction count.
    std::printf("events %zu, bytes %zu\n", ours(text), text.size());
    return 0;
  }
  const double mib = static_cast<double>(text.size()) / (1024.0 * 1024.0);
  std::size_t our_events = 0, their_events = 0;
  const double our_s = best_seconds(ours, text, 7, our_events);
  const double their_s = best_seconds(theirs, text, 7, their_events);
  std::printf("calendar: %d events, %.2f MiB\n", kEvents, mib);
  std::printf("parse_ics: %zu events, %.1f ms, %.1f MiB/s\n", our_events, our_s * 1e3, mib / our_s);
  std::printf("libical:   %zu events, %.1f ms, %.1f MiB/s\n", their_events, their_s * 1e3, mib / their_s);
  // The size cancels out of the two throughputs, leaving the times: 60 ms against 10 ms gives
  // 6.00.
  std::printf("ratio (parse_ics throughput / libical throughput): %.2f (goal >= 6.00)\n", their_s / our_s);
  // Only our event count decides the exit code; a missed goal or a different libical count is just
  // printed. A repeating event has to come back as one entry for the count to match.
  return our_events == static_cast<std::size_t>(kEvents) ? 0 : 1;
}
