#pragma once
// The JSON forms of every record.
//
// Value readers read a parsed json::Value; their errors carry no position. A record's *_from_value
// reads its object form and *_from_value_array its positional (array) form, each refusing the other
// shape; *_from_any_value (and settings_from_arg) read either.
// Text readers (*_from_json) read JSON text directly; the whole text must be that one value (with
// whitespace around it) and their errors end with " at line {line} column {column}".
// Kept-list readers (*_from_kept) read a list argument that json::parse_keeping_lists kept as text
// straight into records, checking it on the way as strictly as json::parse; they give none for any
// text they do not take as is (badly formed, refused by the record rules, a repeated field), and the
// value reader, on the parsed list, then decides and words the error.
// Writers (*_to_json) append compact JSON to a buffer; the forms returning std::string are shorthands.
// A reader gives the whole record or an error text, never a part.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/json.hpp"
#include "records/records.hpp"
#include "records/result.hpp"

namespace quorvel {

// ---- Values of plain types (command arguments that are not records) ----------------------------

Result<std::string> string_from_value(const json::Value& v);
Result<std::int64_t> i64_from_value(const json::Value& v);
Result<std::uint32_t> u32_from_value(const json::Value& v);
Result<std::uint16_t> u16_from_value(const json::Value& v);
Result<double> f64_from_value(const json::Value& v);
Result<bool> bool_from_value(const json::Value& v);
Result<std::vector<std::string>> string_list_from_value(const json::Value& v);
std::optional<std::vector<std::string>> string_list_from_kept(const json::KeptList& list);

// ---- RecurrenceDto --------------------------------------------------------------------------

Result<RecurrenceDto> recurrence_from_value(const json::Value& object);
Result<RecurrenceDto> recurrence_from_value_array(const json::Value& array);
// An object or an array; anything else fails with "... expected struct RecurrenceDto".
Result<RecurrenceDto> recurrence_from_any_value(const json::Value& v);
// null gives no rule; otherwise as recurrence_from_any_value.
Result<std::optional<RecurrenceDto>> optional_recurrence_from_value(const json::Value& v);
Result<RecurrenceDto> recurrence_from_json(std::string_view text);
// The literal null gives no rule; anything else is read with recurrence_from_json.
Result<std::optional<RecurrenceDto>> optional_recurrence_from_json(std::string_view text);
void recurrence_to_json(std::string& out, const RecurrenceDto& r);
// The member "recurrence": the rule's object, or null without a rule.
void recurrence_field_to_json(std::string& out, const std::optional<RecurrenceDto>& r);
// The member "exdates": an array of strings.
void exdates_field_to_json(std::string& out, const std::vector<std::string>& exdates);

// ---- TaskDto --------------------------------------------------------------------------------

Result<TaskDto> task_dto_from_value(const json::Value& object);
Result<TaskDto> task_dto_from_value_array(const json::Value& array);
// An array whose elements are objects or arrays; the argument `tasks` of update_reminders.
Result<std::vector<TaskDto>> task_list_from_value(const json::Value& v);
std::optional<std::vector<TaskDto>> task_list_from_kept(const json::KeptList& list);

// ---- SettingsDto ----------------------------------------------------------------------------

Result<SettingsDto> settings_from_value(const json::Value& object);
Result<SettingsDto> settings_from_value_array(const json::Value& array);
// An object or an array; the argument `settings` of update_reminders.
Result<SettingsDto> settings_from_arg(const json::Value& v);

// ---- MeetingDto -----------------------------------------------------------------------------

Result<MeetingDto> meeting_from_any_value(const json::Value& v);  // an object or an array
Result<MeetingDto> meeting_from_json(std::string_view text);
// imported-meetings.json and the Outlook meeting export's output.
Result<std::vector<MeetingDto>> meeting_list_from_json(std::string_view text);
void meeting_to_json(std::string& out, const MeetingDto& m);
std::string meeting_to_json(const MeetingDto& m);
void meeting_list_to_json(std::string& out, const std::vector<MeetingDto>& list);
std::string meeting_list_to_json(const std::vector<MeetingDto>& list);

// ---- MailEvent (the events table and the legacy store) ----------------------------------------

Result<MailEvent> mail_event_from_json(std::string_view text);
// The stored form; method, organizer and attendees are never written.
void mail_event_to_json(std::string& out, const MailEvent& e);
std::string mail_event_to_json(const MailEvent& e);

// ---- CloudEvent -----------------------------------------------------------------------------

Result<CloudEvent> cloud_event_from_value(const json::Value& object);
Result<CloudEvent> cloud_event_from_value_array(const json::Value& array);
// An array whose elements are objects or arrays; the argument `events` of cloud_set_events.
Result<std::vector<CloudEvent>> cloud_event_list_from_value(const json::Value& v);
std::optional<std::vector<CloudEvent>> cloud_event_list_from_kept(const json::KeptList& list);
void cloud_event_to_json(std::string& out, const CloudEvent& e);
std::string cloud_event_to_json(const CloudEvent& e);
void cloud_event_list_to_json(std::string& out, const std::vector<CloudEvent>& list);
std::string cloud_event_list_to_json(const std::vector<CloudEvent>& list);

// ---- Legacy (mail-store.json) ---------------------------------------------------------------

Result<Legacy> legacy_store_from_json(std::string_view text);

// ---- MailAccount ----------------------------------------------------------------------------

Result<MailAccount> mail_account_from_value(const json::Value& object);
Result<MailAccount> mail_account_from_value_array(const json::Value& array);
// An object or an array; anything else fails with "... expected struct MailAccount". The argument
// `account` of mail_save_account.
Result<MailAccount> mail_account_from_any_value(const json::Value& v);
Result<MailAccount> mail_account_from_json(std::string_view text);
// mail-accounts.json.
Result<std::vector<MailAccount>> mail_account_list_from_json(std::string_view text);
void mail_account_to_json(std::string& out, const MailAccount& a);
std::string mail_account_to_json(const MailAccount& a);
void mail_account_list_to_json(std::string& out, const std::vector<MailAccount>& list);
std::string mail_account_list_to_json(const std::vector<MailAccount>& list);
// The reply of mail_save_account: the account's written form.
std::string mail_account_reply_json(const MailAccount& a);
MailAccount mail_account_clone(const MailAccount& a);

// ---- Written-only mail records ----------------------------------------------------------------

// `body` is left out when it is empty.
void mail_message_to_json(std::string& out, const MailMessage& m);
std::string mail_message_to_json(const MailMessage& m);
// No message is written as null.
std::string mail_message_to_json(const std::optional<MailMessage>& m);
void mail_message_list_to_json(std::string& out, const std::vector<MailMessage>& list);
std::string mail_message_list_to_json(const std::vector<MailMessage>& list);
void mail_progress_to_json(std::string& out, const MailProgress& p);
std::string mail_progress_to_json(const MailProgress& p);
void mail_stats_to_json(std::string& out, const MailStats& s);
std::string mail_stats_to_json(const MailStats& s);
void mail_stats_list_to_json(std::string& out, const std::vector<MailStats>& list);
std::string mail_stats_list_to_json(const std::vector<MailStats>& list);
// The member "archiveBytes".
void archive_bytes_field_to_json(std::string& out, std::uint64_t bytes);

// ---- Outlook export and import --------------------------------------------------------------

// The export script's whole standard output.
Result<OutlookExport> outlook_export_from_json(std::string_view text);
Result<ExportedCalendar> exported_calendar_from_json(std::string_view text);
Result<std::vector<ExportedCalendar>> exported_calendar_list_from_json(std::string_view text);
void outlook_import_summary_to_json(std::string& out, const OutlookImportSummary& s);
std::string outlook_import_summary_to_json(const OutlookImportSummary& s);
void outlook_import_summary_list_to_json(std::string& out, const std::vector<OutlookImportSummary>& list);
std::string outlook_import_summary_list_to_json(const std::vector<OutlookImportSummary>& list);
void email_count_to_json(std::string& out, const EmailCount& c);
std::string email_count_to_json(const EmailCount& c);
void email_count_list_to_json(std::string& out, const std::vector<EmailCount>& list);
// The counts ordered by count, largest first; equal counts keep the map's (address) order.
std::vector<EmailCount> sorted_email_counts(const std::map<std::string, std::uint64_t>& counts);

}  // namespace quorvel
