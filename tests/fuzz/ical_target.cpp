// The iCalendar parser: any text gives events (or none); from a text in UTF-8, as mail and the drop
// folder hand it over, every event survives its stored form in the events table.
#include <stdlib.h>

#include "check.hpp"
#include "ical/parser.hpp"
#include "records/records_json.hpp"

using namespace quorvel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Local times depend on the zone; one with daylight saving time reaches the gap and overlap rules.
  ::setenv("TZ", "Europe/Madrid", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const auto events = ical::parse_ics(text, "acc");
  if (!fuzz::valid_utf8(text)) return 0;
  for (const MailEvent& e : events) {
    const auto stored = mail_event_from_json(mail_event_to_json(e));
    FUZZ_CHECK(stored.ok());
    MailEvent expected = e;
    expected.method.clear();
    expected.organizer.clear();
    expected.attendees.clear();
    FUZZ_CHECK(*stored == expected);
  }
  return 0;
}
