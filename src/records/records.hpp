#pragma once
// Every record the back end exchanges with the front end, stores in files and in the mail database.
// Fields are in declaration order: the positional JSON form and the writers follow it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

struct RecurrenceDto {
  std::string freq;
  std::int64_t interval = 0;
  std::vector<std::uint32_t> weekdays;
  std::string end;
  std::string until;
  std::int64_t count = 0;
  bool operator==(const RecurrenceDto&) const = default;
};

struct TaskDto {
  std::string id;
  std::string kind;
  std::string title;
  std::string notes;
  std::string dueAt;
  std::string startAt;
  double progress = 0;
  RecurrenceDto recurrence;
  std::int64_t repeatEvery = 0;
  std::string status;
  std::vector<std::string> completedDates;
  std::string link;
  bool operator==(const TaskDto&) const = default;
};

struct SettingsDto {
  std::vector<std::uint32_t> workDays;
  std::string workStart;
  std::string workEnd;
  bool notifyInWorkHoursOnly = false;
  bool outlookEnabled = false;
  std::int64_t meetingAlertMinutes = 0;
  std::string notificationSound;
  std::string alarmSound;
  bool operator==(const SettingsDto&) const = default;
};

struct MeetingDto {
  std::string id;
  std::string subject;
  std::string start;
  std::string location;
  std::string link;
  std::string category;
  std::string account;
  bool operator==(const MeetingDto&) const = default;
};

// One attendee of an invitation; never in any JSON form.
struct Attendee {
  std::string email;     // lower-cased
  std::string partstat;  // upper-cased, or empty
  bool operator==(const Attendee&) const = default;
};

struct MailEvent {
  std::string uid;
  std::string accountId;
  std::string subject;
  std::string location;
  std::string link;
  std::string start;
  std::optional<RecurrenceDto> recurrence;
  std::vector<std::string> exdates;
  std::int64_t sequence = 0;
  bool cancelled = false;
  std::string recurrenceId;
  // These three are filled by the iCalendar parser only; the JSON form neither writes nor reads them.
  std::string method;
  std::string organizer;
  std::vector<Attendee> attendees;
  // A repeating event's own iCalendar lines (start, rules, dates and their zone); written only when set.
  std::string series;
  bool operator==(const MailEvent&) const = default;
};

struct CloudEvent {
  std::string uid;
  std::string recurrenceId;
  std::string subject;
  std::string location;
  std::string link;
  std::string start;
  std::string startUtc;
  std::optional<RecurrenceDto> recurrence;
  std::vector<std::string> exdates;
  std::int64_t sequence = 0;
  bool cancelled = false;
  bool declined = false;
  std::string accountEmail;
  std::string category;
  std::string series;  // as MailEvent::series
  bool operator==(const CloudEvent&) const = default;
};

// The older event store, mail-store.json.
struct Legacy {
  std::map<std::string, MailEvent> events;
  bool operator==(const Legacy&) const = default;
};

struct MailAccount {
  std::string id;
  std::string email;
  std::string host;
  std::uint16_t port = 0;
  std::string username;
  std::string category;
  bool enabled = true;
  std::int64_t lastSync = 0;
  std::string lastError;
  std::uint32_t uidValidity = 0;
  std::uint32_t lastUid = 0;
  bool operator==(const MailAccount&) const = default;
};

struct MailMessage {
  std::string id;
  std::string accountId;
  std::string folder;
  std::string messageId;
  std::string fromName;
  std::string fromEmail;
  std::string subject;
  std::string date;
  std::string preview;
  std::string body;  // left out of the JSON form when empty
  bool hasInvite = false;
  bool hasRaw = false;
  bool operator==(const MailMessage&) const = default;
};

struct MailProgress {
  std::string accountId;
  std::string folder;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  bool operator==(const MailProgress&) const = default;
};

struct MailStats {
  std::string accountId;
  std::int64_t messages = 0;
  std::int64_t meetings = 0;
  std::int64_t folders = 0;
  std::uint64_t archiveBytes = 0;
  bool operator==(const MailStats&) const = default;
};

struct ExportedCalendar {
  std::string path;
  std::string store;
  bool operator==(const ExportedCalendar&) const = default;
};

struct OutlookExport {
  std::vector<std::string> accounts;
  std::vector<ExportedCalendar> calendars;
  bool operator==(const OutlookExport&) const = default;
};

struct EmailCount {
  std::string email;
  std::uint64_t count = 0;
  bool operator==(const EmailCount&) const = default;
};

struct OutlookImportSummary {
  std::string store;
  std::string accountEmail;
  std::uint64_t events = 0;
  std::uint64_t series = 0;
  std::uint64_t ownAppointments = 0;
  std::vector<EmailCount> reassigned;
  std::vector<EmailCount> leftOut;
  std::string skipped;
  bool operator==(const OutlookImportSummary&) const = default;
};

}  // namespace quorvel
