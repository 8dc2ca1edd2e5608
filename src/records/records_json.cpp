/*
 * Converts the program's records to and from JSON through a few private templates, with a thin
 * named function for each record and form. Reading starts from a parsed Value, from raw text, or
 * from a list that json::parse_keeping_lists set aside; the field work is left to the internal
 * readers and write_value. Value and text readers return a Result with the reader's message, while
 * kept lists return an optional without one. Writers either append to the caller's string or
 * return a new one, both through write_value. No state is shared between calls.
 */
#include "records/records_json.hpp"

#include <algorithm>

#include "records/internal/record_io.hpp"

namespace quorvel {

namespace {

using internal::ValueReader;
using internal::write_value;

// Applies no shape check of its own, so whatever form the reader accepts for T is accepted here.
template <typename T>
Result<T> from_value(const json::Value& v) {
  ValueReader reader;
  // Starts from the record's defaults: a field the reader leaves alone keeps its initial value,
  // such as enabled = true in MailAccount. After a failure the partly filled record is dropped.
  T out{};
  if (!reader.read(v, out)) return make_error(std::move(reader.error));
  return out;
}

// A record in one shape only: its object form, or its positional (array) form.
template <typename T>
Result<T> from_shape(const json::Value& v, bool shape_matches) {
  // Checked before any field is read, so the error names the whole value: an array given to
  // from_object yields "invalid type: sequence, expected ..." with T's expected word.
  if (!shape_matches) return make_error("invalid type: " + json::describe(v) + ", expected " + internal::expected_word<T>());
  return from_value<T>(v);
}

// Refuses the positional form even though from_value would hand it to the reader.
template <typename T>
Result<T> from_object(const json::Value& v) { return from_shape<T>(v, v.is_object()); }

// Refuses the object form, as the counterpart of from_object.
template <typename T>
Result<T> from_array(const json::Value& v) { return from_shape<T>(v, v.is_array()); }

// Takes the text directly, so callers need not parse it into a Value first.
template <typename T>
Result<T> from_text(std::string_view text) {
  std::string error;
  T out{};
  if (!internal::read_text(text, out, error)) return make_error(std::move(error));
  return out;
}

// An empty optional means the list could not be read as a vector of T, and it carries no message.
// When the list is not well formed, the caller gets the error from json::parse on the full text.
// An empty list "[]" is a success with an empty vector, so test the optional and not the size.
template <typename T>
std::optional<std::vector<T>> from_kept(const json::KeptList& list) {
  // Depth 1 stands for the object the list was cut from, as in json::parse_kept_list.
  internal::RecordTextReader<true> reader(list.text, 1);
  std::optional<std::vector<T>> out(std::in_place);
  // Only room, not a size: containers counts objects and arrays, so a list of two records reserves
  // 2, while ["a","b"] reserves nothing and grows as it is read.
  out->reserve(list.containers);
  // A full read is not enough; finish() must also accept what follows the list in its view.
  if (reader.read(*out) && reader.in().finish()) return out;
  return std::nullopt;
}

template <typename T>
std::string to_json(const T& v) {
  std::string out;
  write_value(out, v);
  return out;
}

}  // namespace

// The scalar readers differ only in the type they fill. Pick the one with the width of the field
// that will store the result: 70000 fits a u32 but not a u16, which ends at 65535.
Result<std::string> string_from_value(const json::Value& v) { return from_value<std::string>(v); }
Result<std::int64_t> i64_from_value(const json::Value& v) { return from_value<std::int64_t>(v); }
Result<std::uint32_t> u32_from_value(const json::Value& v) { return from_value<std::uint32_t>(v); }
Result<std::uint16_t> u16_from_value(const json::Value& v) { return from_value<std::uint16_t>(v); }
Result<double> f64_from_value(const json::Value& v) { return from_value<double>(v); }
Result<bool> bool_from_value(const json::Value& v) { return from_value<bool>(v); }
Result<std::vector<std::string>> string_list_from_value(const json::Value& v) {
  return from_value<std::vector<std::string>>(v);
}
// Reads straight from the view in list, so the text it was cut from must still be alive; the
// strings returned are copies of their own.
std::optional<std::vector<std::string>> string_list_from_kept(const json::KeptList& list) {
  return from_kept<std::string>(list);
}

// ---- RecurrenceDto

Result<RecurrenceDto> recurrence_from_value(const json::Value& v) { return from_object<RecurrenceDto>(v); }
Result<RecurrenceDto> recurrence_from_value_array(const json::Value& v) { return from_array<RecurrenceDto>(v); }
// Takes either form, unlike the two readers above, which each insist on one.
Result<RecurrenceDto> recurrence_from_any_value(const json::Value& v) { return from_value<RecurrenceDto>(v); }
// Two layers: the Result tells whether reading worked, and the optional inside it whether there is
// a recurrence.
Result<std::optional<RecurrenceDto>> optional_recurrence_from_value(const json::Value& v) {
  return from_value<std::optional<RecurrenceDto>>(v);
}
Result<RecurrenceDto> recurrence_from_json(std::string_view text) { return from_text<RecurrenceDto>(text); }
Result<std::optional<RecurrenceDto>> optional_recurrence_from_json(std::string_view text) {
  return from_text<std::optional<RecurrenceDto>>(text);
}
// Appends to whatever out already holds, so a caller can place the record inside a larger text.
void recurrence_to_json(std::string& out, const RecurrenceDto& r) { write_value(out, r); }
// Writes a key and its value with no comma or braces; the caller must be inside an object and
// place the separators itself.
void recurrence_field_to_json(std::string& out, const std::optional<RecurrenceDto>& r) {
  out.append("\"recurrence\":");
  write_value(out, r);
}
// The key is written for an empty list too, and separators are again the caller's part.
void exdates_field_to_json(std::string& out, const std::vector<std::string>& exdates) {
  out.append("\"exdates\":");
  write_value(out, exdates);
}

// ---- TaskDto, SettingsDto

Result<TaskDto> task_dto_from_value(const json::Value& v) { return from_object<TaskDto>(v); }
Result<TaskDto> task_dto_from_value_array(const json::Value& v) { return from_array<TaskDto>(v); }
// The elements go to the reader without a shape check, so this is not limited to the object form
// as task_dto_from_value is.
Result<std::vector<TaskDto>> task_list_from_value(const json::Value& v) {
  return from_value<std::vector<TaskDto>>(v);
}
// The task list's one-pass route, for a list taken from ListsKept; with an ordinary Value use
// task_list_from_value.
std::optional<std::vector<TaskDto>> task_list_from_kept(const json::KeptList& list) {
  return from_kept<TaskDto>(list);
}

Result<SettingsDto> settings_from_value(const json::Value& v) { return from_object<SettingsDto>(v); }
Result<SettingsDto> settings_from_value_array(const json::Value& v) { return from_array<SettingsDto>(v); }
// Accepts whichever form the argument arrives in, where the two readers above fix it.
Result<SettingsDto> settings_from_arg(const json::Value& v) { return from_value<SettingsDto>(v); }

// ---- MeetingDto

Result<MeetingDto> meeting_from_any_value(const json::Value& v) { return from_value<MeetingDto>(v); }
Result<MeetingDto> meeting_from_json(std::string_view text) { return from_text<MeetingDto>(text); }
Result<std::vector<MeetingDto>> meeting_list_from_json(std::string_view text) {
  return from_text<std::vector<MeetingDto>>(text);
}
void meeting_to_json(std::string& out, const MeetingDto& m) { write_value(out, m); }
// Same text as the overload above, but in a string of its own; prefer the appending one when
// building a larger reply, as it saves a temporary.
std::string meeting_to_json(const MeetingDto& m) { return to_json(m); }
void meeting_list_to_json(std::string& out, const std::vector<MeetingDto>& list) { write_value(out, list); }
std::string meeting_list_to_json(const std::vector<MeetingDto>& list) { return to_json(list); }

// ---- MailEvent, CloudEvent, Legacy

Result<MailEvent> mail_event_from_json(std::string_view text) { return from_text<MailEvent>(text); }
// method, organizer and attendees are not part of the JSON form, so an event written here and read
// back loses them.
void mail_event_to_json(std::string& out, const MailEvent& e) { write_value(out, e); }
std::string mail_event_to_json(const MailEvent& e) { return to_json(e); }

Result<CloudEvent> cloud_event_from_value(const json::Value& v) { return from_object<CloudEvent>(v); }
Result<CloudEvent> cloud_event_from_value_array(const json::Value& v) { return from_array<CloudEvent>(v); }
// A failure in one element fails the whole list: the caller gets an error and no partial vector.
Result<std::vector<CloudEvent>> cloud_event_list_from_value(const json::Value& v) {
  return from_value<std::vector<CloudEvent>>(v);
}
// On an empty optional nothing of the list is returned, even if its first events were read.
std::optional<std::vector<CloudEvent>> cloud_event_list_from_kept(const json::KeptList& list) {
  return from_kept<CloudEvent>(list);
}
void cloud_event_to_json(std::string& out, const CloudEvent& e) { write_value(out, e); }
std::string cloud_event_to_json(const CloudEvent& e) { return to_json(e); }
void cloud_event_list_to_json(std::string& out, const std::vector<CloudEvent>& list) { write_value(out, list); }
std::string cloud_event_list_to_json(const std::vector<CloudEvent>& list) { return to_json(list); }

// Legacy is only read here; events from the older store are written again through the MailEvent
// functions.
Result<Legacy> legacy_store_from_json(std::string_view text) { return from_text<Legacy>(text); }

// ---- MailAccount

Result<MailAccount> mail_account_from_value(const json::Value& v) { return from_object<MailAccount>(v); }
Result<MailAccount> mail_account_from_value_array(const json::Value& v) { return from_array<MailAccount>(v); }
// For callers that do not know the form in advance; the two readers above reject the other shape
// with an "invalid type" error.
Result<MailAccount> mail_account_from_any_value(const json::Value& v) { return from_value<MailAccount>(v); }
Result<MailAccount> mail_account_from_json(std::string_view text) { return from_text<MailAccount>(text); }
Result<std::vector<MailAccount>> mail_account_list_from_json(std::string_view text) {
  return from_text<std::vector<MailAccount>>(text);
}
void mail_account_to_json(std::string& out, const MailAccount& a) { write_value(out, a); }
std::string mail_account_to_json(const MailAccount& a) { return to_json(a); }
void mail_account_list_to_json(std::string& out, const std::vector<MailAccount>& list) { write_value(out, list); }
std::string mail_account_list_to_json(const std::vector<MailAccount>& list) { return to_json(list); }
// Gives the same text as mail_account_to_json, so a change to the stored form also changes the
// reply.
std::string mail_account_reply_json(const MailAccount& a) { return to_json(a); }
// A full copy with its own strings; changing it leaves a untouched.
MailAccount mail_account_clone(const MailAccount& a) { return a; }

// ---- Written-only mail records

void mail_message_to_json(std::string& out, const MailMessage& m) { write_value(out, m); }
std::string mail_message_to_json(const MailMessage& m) { return to_json(m); }
// A plain MailMessage picks the overload above as the exact match; this one is chosen only when
// the caller holds an optional.
std::string mail_message_to_json(const std::optional<MailMessage>& m) { return to_json(m); }
void mail_message_list_to_json(std::string& out, const std::vector<MailMessage>& list) { write_value(out, list); }
std::string mail_message_list_to_json(const std::vector<MailMessage>& list) { return to_json(list); }
void mail_progress_to_json(std::string& out, const MailProgress& p) { write_value(out, p); }
std::string mail_progress_to_json(const MailProgress& p) { return to_json(p); }
void mail_stats_to_json(std::string& out, const MailStats& s) { write_value(out, s); }
std::string mail_stats_to_json(const MailStats& s) { return to_json(s); }
void mail_stats_list_to_json(std::string& out, const std::vector<MailStats>& list) { write_value(out, list); }
std::string mail_stats_list_to_json(const std::vector<MailStats>& list) { return to_json(list); }
// As with the other field writers, only the key and value are appended, without a comma.
void archive_bytes_field_to_json(std::string& out, std::uint64_t bytes) {
  out.append("\"archiveBytes\":");
  write_value(out, bytes);
}

// ---- Outlook export and import

Result<OutlookExport> outlook_export_from_json(std::string_view text) { return from_text<OutlookExport>(text); }
Result<ExportedCalendar> exported_calendar_from_json(std::string_view text) {
  return from_text<ExportedCalendar>(text);
}
Result<std::vector<ExportedCalendar>> exported_calendar_list_from_json(std::string_view text) {
  return from_text<std::vector<ExportedCalendar>>(text);
}
void outlook_import_summary_to_json(std::string& out, const OutlookImportSummary& s) { write_value(out, s); }
std::string outlook_import_summary_to_json(const OutlookImportSummary& s) { return to_json(s); }
void outlook_import_summary_list_to_json(std::string& out, const std::vector<OutlookImportSummary>& list) {
  write_value(out, list);
}
std::string outlook_import_summary_list_to_json(const std::vector<OutlookImportSummary>& list) {
  return to_json(list);
}
void email_count_to_json(std::string& out, const EmailCount& c) { write_value(out, c); }
std::string email_count_to_json(const EmailCount& c) { return to_json(c); }
void email_count_list_to_json(std::string& out, const std::vector<EmailCount>& list) { write_value(out, list); }

// Largest count first, ties in byte order of the email: {a:1, b:3, c:1} gives b, a, c.
std::vector<EmailCount> sorted_email_counts(const std::map<std::string, std::uint64_t>& counts) {
  std::vector<EmailCount> list;
  list.reserve(counts.size());
  for (const auto& [email, count] : counts) list.push_back({email, count});
  // The map delivers the emails already sorted, and the stable sort keeps that order among equal
  // counts; a plain sort could shuffle them. The comparison must stay strict, because >= would
  // break the ordering the sort requires.
  std::stable_sort(list.begin(), list.end(), [](const EmailCount& a, const EmailCount& b) { return a.count > b.count; });
  return list;
}

}  // namespace quorvel
