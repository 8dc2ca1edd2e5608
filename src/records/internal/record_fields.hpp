/*
 * Compile-time tables that tie JSON keys to record members, so that the generic code in
 * record_io.hpp can read and write each record listed here. A field's place in its tuple is its
 * element position when a record is given as an array, its bit in the readers' 32-bit mask of seen
 * fields, and its turn when written. Reordering a list therefore changes what arrays mean, and a
 * list can hold 32 fields at most. Keys are written without escaping, so they must not contain
 * quotes, backslashes or control characters.
 */
#pragma once
// Each record's fields in declaration order: JSON key, member, and whether the readers require it.
// A field that may be left out keeps the value the record's own initialiser gives it.
#include <cstdint>
#include <string_view>
#include <tuple>

#include "records/records.hpp"

namespace quorvel::internal {

// One entry of a record's list. The member pointer carries the field's type, which is how the
// readers and the writer choose their rules at compile time.
template <typename R, typename T>
struct Field {
  // A view, so it must refer to text that outlives the table, as the string literals below do.
  std::string_view key;
  T R::*member;
  // Asks for the key to be present, not for a value: null under a required key is still accepted
  // when the member is a std::optional.
  bool required;
  // Looked at by write_record for std::string members only; on a member of another type it has no
  // effect.
  bool omit_when_empty = false;  // written only when not empty
};

// R and T are deduced from the member pointer, so a list entry names only the key and the member.
template <typename R, typename T>
constexpr Field<R, T> required(std::string_view key, T R::*member) {
  return {key, member, true};
}
// Leaves omit_when_empty false, so the field is written even when empty; fields that need the flag
// spell out Field<R, T>{...} instead.
template <typename R, typename T>
constexpr Field<R, T> optional(std::string_view key, T R::*member) {
  return {key, member, false};
}

// RecordInfo<R>::name is the record's name in error texts; fields its fields.
template <typename R>
struct RecordInfo;

// Holds only for types with a specialisation below, because the primary template is declared and
// never defined.
template <typename R>
concept Record = requires { RecordInfo<R>::fields; };

// Nothing is required, so {} reads as a record that keeps its initialisers.
template <>
struct RecordInfo<RecurrenceDto> {
  static constexpr std::string_view name = "RecurrenceDto";
  using R = RecurrenceDto;
  static constexpr auto fields = std::tuple{
      optional("freq", &R::freq),   optional("interval", &R::interval), optional("weekdays", &R::weekdays),
      optional("end", &R::end),     optional("until", &R::until),       optional("count", &R::count)};
};

// Required fields stand at positions 0, 2, 4 and 9. An array must therefore reach status, the
// tenth element, while completedDates and link may be cut off its end; the optional fields in
// between must still be filled in.
template <>
struct RecordInfo<TaskDto> {
  static constexpr std::string_view name = "TaskDto";
  using R = TaskDto;
  static constexpr auto fields = std::tuple{
      required("id", &R::id),
      optional("kind", &R::kind),
      required("title", &R::title),
      optional("notes", &R::notes),
      required("dueAt", &R::dueAt),
      optional("startAt", &R::startAt),
      optional("progress", &R::progress),
      optional("recurrence", &R::recurrence),
      optional("repeatEvery", &R::repeatEvery),
      required("status", &R::status),
      optional("completedDates", &R::completedDates),
      optional("link", &R::link)};
};

// With no required field, an object holding just some of the settings is accepted, and the others
// keep the values they had in the record being filled.
template <>
struct RecordInfo<SettingsDto> {
  static constexpr std::string_view name = "SettingsDto";
  using R = SettingsDto;
  static constexpr auto fields = std::tuple{
      optional("workDays", &R::workDays),
      optional("workStart", &R::workStart),
      optional("workEnd", &R::workEnd),
      optional("notifyInWorkHoursOnly", &R::notifyInWorkHoursOnly),
      optional("outlookEnabled", &R::outlookEnabled),
      optional("meetingAlertMinutes", &R::meetingAlertMinutes),
      optional("notificationSound", &R::notificationSound),
      optional("alarmSound", &R::alarmSound)};
};

// The required fields come first, so an array of three elements is already a complete record.
template <>
struct RecordInfo<MeetingDto> {
  static constexpr std::string_view name = "MeetingDto";
  using R = MeetingDto;
  static constexpr auto fields = std::tuple{
      required("id", &R::id),           required("subject", &R::subject), required("start", &R::start),
      optional("location", &R::location), optional("link", &R::link),   optional("category", &R::category),
      optional("account", &R::account)};
};

// Location and link are required here but optional in CloudEvent, so an object that reads as a
// CloudEvent can fail as a MailEvent.
template <>
struct RecordInfo<MailEvent> {
  static constexpr std::string_view name = "MailEvent";
  using R = MailEvent;
  static constexpr auto fields = std::tuple{
      required("uid", &R::uid),
      required("accountId", &R::accountId),
      required("subject", &R::subject),
      required("location", &R::location),
      required("link", &R::link),
      required("start", &R::start),
      optional("recurrence", &R::recurrence),
      optional("exdates", &R::exdates),
      optional("sequence", &R::sequence),
      optional("cancelled", &R::cancelled),
      optional("recurrenceId", &R::recurrenceId),
      Field<R, std::string>{"series", &R::series, false, true}};
};

// The order differs from MailEvent although many keys are shared: recurrenceId is the second
// element here and the eleventh there, so the array form of one cannot stand in for the other.
// Objects are matched by key and are not affected.
template <>
struct RecordInfo<CloudEvent> {
  static constexpr std::string_view name = "CloudEvent";
  using R = CloudEvent;
  static constexpr auto fields = std::tuple{
      required("uid", &R::uid),
      optional("recurrenceId", &R::recurrenceId),
      required("subject", &R::subject),
      optional("location", &R::location),
      optional("link", &R::link),
      required("start", &R::start),
      optional("startUtc", &R::startUtc),
      optional("recurrence", &R::recurrence),
      optional("exdates", &R::exdates),
      optional("sequence", &R::sequence),
      optional("cancelled", &R::cancelled),
      optional("declined", &R::declined),
      optional("accountEmail", &R::accountEmail),
      optional("category", &R::category),
      Field<R, std::string>{"series", &R::series, false, true}};
};

// An object without events is accepted, and unknown keys are passed over by the readers.
template <>
struct RecordInfo<Legacy> {
  static constexpr std::string_view name = "Legacy";
  static constexpr auto fields = std::tuple{optional("events", &Legacy::events)};
};

// The first five fields are required; the six after them may be missing from an object or cut from
// the end of an array.
template <>
struct RecordInfo<MailAccount> {
  static constexpr std::string_view name = "MailAccount";
  using R = MailAccount;
  static constexpr auto fields = std::tuple{
      required("id", &R::id),
      required("email", &R::email),
      required("host", &R::host),
      required("port", &R::port),
      required("username", &R::username),
      optional("category", &R::category),
      optional("enabled", &R::enabled),
      optional("lastSync", &R::lastSync),
      optional("lastError", &R::lastError),
      optional("uidValidity", &R::uidValidity),
      optional("lastUid", &R::lastUid)};
};

// An empty body is left out of the written object, while an empty preview is still written as "".
// Leaving a key out shifts nothing, since records are written as objects and not as arrays.
template <>
struct RecordInfo<MailMessage> {
  static constexpr std::string_view name = "MailMessage";
  using R = MailMessage;
  static constexpr auto fields = std::tuple{
      optional("id", &R::id),
      optional("accountId", &R::accountId),
      optional("folder", &R::folder),
      optional("messageId", &R::messageId),
      optional("fromName", &R::fromName),
      optional("fromEmail", &R::fromEmail),
      optional("subject", &R::subject),
      optional("date", &R::date),
      optional("preview", &R::preview),
      Field<R, std::string>{"body", &R::body, false, true},
      optional("hasInvite", &R::hasInvite),
      optional("hasRaw", &R::hasRaw)};
};

template <>
struct RecordInfo<MailProgress> {
  static constexpr std::string_view name = "MailProgress";
  using R = MailProgress;
  static constexpr auto fields = std::tuple{optional("accountId", &R::accountId), optional("folder", &R::folder),
                                            optional("done", &R::done), optional("total", &R::total)};
};

template <>
struct RecordInfo<MailStats> {
  static constexpr std::string_view name = "MailStats";
  using R = MailStats;
  static constexpr auto fields = std::tuple{
      optional("accountId", &R::accountId), optional("messages", &R::messages), optional("meetings", &R::meetings),
      optional("folders", &R::folders), optional("archiveBytes", &R::archiveBytes)};
};

// Both fields are required, so the array form needs both elements, path first.
template <>
struct RecordInfo<ExportedCalendar> {
  static constexpr std::string_view name = "ExportedCalendar";
  using R = ExportedCalendar;
  static constexpr auto fields = std::tuple{required("path", &R::path), required("store", &R::store)};
};

template <>
struct RecordInfo<OutlookExport> {
  static constexpr std::string_view name = "OutlookExport";
  using R = OutlookExport;
  static constexpr auto fields =
      std::tuple{optional("accounts", &R::accounts), optional("calendars", &R::calendars)};
};

template <>
struct RecordInfo<EmailCount> {
  static constexpr std::string_view name = "EmailCount";
  using R = EmailCount;
  static constexpr auto fields = std::tuple{optional("email", &R::email), optional("count", &R::count)};
};

// The text readers find a member fastest when it comes in this order, but any order in an object
// gives the same record.
template <>
struct RecordInfo<OutlookImportSummary> {
  static constexpr std::string_view name = "OutlookImportSummary";
  using R = OutlookImportSummary;
  static constexpr auto fields = std::tuple{
      optional("store", &R::store),         optional("accountEmail", &R::accountEmail),
      optional("events", &R::events),       optional("series", &R::series),
      optional("ownAppointments", &R::ownAppointments), optional("reassigned", &R::reassigned),
      optional("leftOut", &R::leftOut),     optional("skipped", &R::skipped)};
};

}  // namespace quorvel::internal
