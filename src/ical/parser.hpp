#pragma once
// Reads the VEVENT components of an iCalendar text into MailEvent records.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ical/content_lines.hpp"
#include "records/records.hpp"

namespace quorvel::ical {

// Every event of the text, in the order its END:VEVENT lines stand; never fails. A repeating event
// keeps its DTSTART, RRULE, RDATE and EXDATE lines (and the VTIMEZONE they name) in `series`; its
// `recurrence` holds the rule only where the old form means the same (a start without zone).
// A cancellation needs no DTSTART: its UID (and RECURRENCE-ID) say what it cancels.
// Events without UID are left out unless `keep_without_uid`.
std::vector<MailEvent> parse_ics(std::string_view text, std::string_view account_id, bool keep_without_uid = false);

// Backslash escapes of text values; escaped line breaks become single spaces.
std::string ics_unescape(std::string_view text);

// A DATE or DATE-TIME as local "%Y-%m-%dT%H:%M"; UTC values are converted to local time.
std::optional<std::string> parse_ics_datetime(std::string_view value);

// The day "%Y-%m-%d" of parse_ics_datetime(value).
std::optional<std::string> date_key(std::string_view value);

// Appends the day key of each comma-separated piece of `value`; unreadable pieces are skipped.
void exdate_keys(std::string_view value, std::vector<std::string>& keys);

// The PARTSTAT parameter of a property's name part, upper-cased.
std::optional<std::string> partstat_param(std::string_view name_part);

}  // namespace quorvel::ical
