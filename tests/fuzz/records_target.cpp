// Every record reader on the same text. A list read straight from its kept text (as a command's
// argument) is the list the value reader gives for the parsed list (command arguments take either
// road); a record that is read and written back reads back to the same record.
#include <optional>

#include "check.hpp"
#include "records/command_args.hpp"
#include "records/json.hpp"
#include "records/records_json.hpp"

using namespace quorvel;

namespace {

// The text road must never accept what the value road refuses, nor give another list.
template <typename T>
void same_as_value_reader(const std::optional<T>& direct, std::string_view list,
                          Result<T> (*from_value)(const json::Value&)) {
  if (!direct) return;
  json::Value parsed;
  FUZZ_CHECK(json::parse_kept_list(list, parsed));
  const auto by_value = from_value(parsed);
  FUZZ_CHECK(by_value.ok());
  FUZZ_CHECK(*by_value == *direct);
}

// Written and read again, the record is the one read first.
template <typename T>
void reads_back(const Result<T>& read, std::string (*write)(const T&), Result<T> (*read_text)(std::string_view)) {
  if (!read) return;
  const std::string written = write(*read);
  const auto again = read_text(written);
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(*again == *read);
}

std::string recurrence_text(const RecurrenceDto& r) {
  std::string out;
  recurrence_to_json(out, r);
  return out;
}

// The stored form of an event leaves out what the iCalendar parser alone fills.
std::string mail_event_text(const MailEvent& e) { return mail_event_to_json(e); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const auto parsed = json::parse(text);

  // The text as the value of a command's argument, where a list is kept as text.
  const std::string as_argument = "{\"l\":" + std::string(text) + "}";
  if (const auto kept = json::parse_keeping_lists(as_argument)) {
    for (const auto& [key, list] : kept->lists) {
      same_as_value_reader(task_list_from_kept(list), list.text, &task_list_from_value);
      const auto events = cloud_event_list_from_kept(list);
      same_as_value_reader(events, list.text, &cloud_event_list_from_value);
      if (events) {
        const auto again = json::parse(cloud_event_list_to_json(*events));
        FUZZ_CHECK(again.ok());
        const auto read_again = cloud_event_list_from_value(*again);
        FUZZ_CHECK(read_again.ok());
        FUZZ_CHECK(*read_again == *events);
      }
      same_as_value_reader(string_list_from_kept(list), list.text, &string_list_from_value);
    }
  }

  reads_back(recurrence_from_json(text), &recurrence_text, &recurrence_from_json);
  reads_back(meeting_from_json(text), static_cast<std::string (*)(const MeetingDto&)>(&meeting_to_json),
             &meeting_from_json);
  reads_back(meeting_list_from_json(text),
             static_cast<std::string (*)(const std::vector<MeetingDto>&)>(&meeting_list_to_json),
             &meeting_list_from_json);
  reads_back(mail_event_from_json(text), &mail_event_text, &mail_event_from_json);
  reads_back(mail_account_from_json(text), static_cast<std::string (*)(const MailAccount&)>(&mail_account_to_json),
             &mail_account_from_json);
  reads_back(mail_account_list_from_json(text),
             static_cast<std::string (*)(const std::vector<MailAccount>&)>(&mail_account_list_to_json),
             &mail_account_list_from_json);

  (void)optional_recurrence_from_json(text);
  (void)legacy_store_from_json(text);
  (void)outlook_export_from_json(text);
  (void)exported_calendar_from_json(text);
  (void)exported_calendar_list_from_json(text);

  // The readers of command arguments and of the values inside them.
  if (parsed) {
    const json::Value& v = *parsed;
    (void)settings_from_arg(v);
    (void)mail_account_from_any_value(v);
    (void)meeting_from_any_value(v);
    (void)optional_recurrence_from_value(v);
    (void)i64_from_value(v);
    (void)u32_from_value(v);
    (void)u16_from_value(v);
    (void)f64_from_value(v);
    (void)bool_from_value(v);
  }
  if (const auto kept = json::parse_keeping_lists(text)) {
    const CommandArgs args("update_reminders", *kept);
    (void)args.required("tasks", task_list_from_value);
    (void)args.optional("settings", settings_from_arg);
    (void)args.optional("meetingsDone", string_list_from_value);
    (void)args.optional("events", cloud_event_list_from_value);
  }
  return 0;
}
