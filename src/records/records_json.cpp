// Placeholder bodies until the readers and writers land.
#include "records/records_json.hpp"

namespace quorvel {

Result<std::string> string_from_value(const json::Value&) { return make_error("not implemented"); }
Result<std::int64_t> i64_from_value(const json::Value&) { return make_error("not implemented"); }
Result<std::uint32_t> u32_from_value(const json::Value&) { return make_error("not implemented"); }
Result<std::uint16_t> u16_from_value(const json::Value&) { return make_error("not implemented"); }
Result<double> f64_from_value(const json::Value&) { return make_error("not implemented"); }
Result<bool> bool_from_value(const json::Value&) { return make_error("not implemented"); }
Result<std::vector<std::string>> string_list_from_value(const json::Value&) { return make_error("not implemented"); }
Result<RecurrenceDto> recurrence_from_value(const json::Value&) { return make_error("not implemented"); }
Result<RecurrenceDto> recurrence_from_value_array(const json::Value&) { return make_error("not implemented"); }
Result<RecurrenceDto> recurrence_from_any_value(const json::Value&) { return make_error("not implemented"); }
Result<std::optional<RecurrenceDto>> optional_recurrence_from_value(const json::Value&) { return make_error("not implemented"); }
Result<RecurrenceDto> recurrence_from_json(std::string_view) { return make_error("not implemented"); }
Result<std::optional<RecurrenceDto>> optional_recurrence_from_json(std::string_view) { return make_error("not implemented"); }
void recurrence_to_json(std::string&, const RecurrenceDto&) {}
void recurrence_field_to_json(std::string&, const std::optional<RecurrenceDto>&) {}
void exdates_field_to_json(std::string&, const std::vector<std::string>&) {}
Result<TaskDto> task_dto_from_value(const json::Value&) { return make_error("not implemented"); }
Result<TaskDto> task_dto_from_value_array(const json::Value&) { return make_error("not implemented"); }
Result<std::vector<TaskDto>> task_list_from_value(const json::Value&) { return make_error("not implemented"); }
Result<SettingsDto> settings_from_value(const json::Value&) { return make_error("not implemented"); }
Result<SettingsDto> settings_from_value_array(const json::Value&) { return make_error("not implemented"); }
Result<SettingsDto> settings_from_arg(const json::Value&) { return make_error("not implemented"); }
Result<MeetingDto> meeting_from_json(std::string_view) { return make_error("not implemented"); }
Result<std::vector<MeetingDto>> meeting_list_from_json(std::string_view) { return make_error("not implemented"); }
void meeting_to_json(std::string&, const MeetingDto&) {}
std::string meeting_to_json(const MeetingDto&) { return {}; }
void meeting_list_to_json(std::string&, const std::vector<MeetingDto>&) {}
std::string meeting_list_to_json(const std::vector<MeetingDto>&) { return {}; }
Result<MailEvent> mail_event_from_json(std::string_view) { return make_error("not implemented"); }
void mail_event_to_json(std::string&, const MailEvent&) {}
std::string mail_event_to_json(const MailEvent&) { return {}; }
Result<CloudEvent> cloud_event_from_value(const json::Value&) { return make_error("not implemented"); }
Result<CloudEvent> cloud_event_from_value_array(const json::Value&) { return make_error("not implemented"); }
Result<std::vector<CloudEvent>> cloud_event_list_from_value(const json::Value&) { return make_error("not implemented"); }
void cloud_event_to_json(std::string&, const CloudEvent&) {}
std::string cloud_event_to_json(const CloudEvent&) { return {}; }
void cloud_event_list_to_json(std::string&, const std::vector<CloudEvent>&) {}
std::string cloud_event_list_to_json(const std::vector<CloudEvent>&) { return {}; }
Result<Legacy> legacy_store_from_json(std::string_view) { return make_error("not implemented"); }
Result<MailAccount> mail_account_from_value(const json::Value&) { return make_error("not implemented"); }
Result<MailAccount> mail_account_from_value_array(const json::Value&) { return make_error("not implemented"); }
Result<MailAccount> mail_account_from_arg(const json::Value&) { return make_error("not implemented"); }
Result<MailAccount> mail_account_from_json(std::string_view) { return make_error("not implemented"); }
Result<std::vector<MailAccount>> mail_account_list_from_json(std::string_view) { return make_error("not implemented"); }
void mail_account_to_json(std::string&, const MailAccount&) {}
std::string mail_account_to_json(const MailAccount&) { return {}; }
void mail_account_list_to_json(std::string&, const std::vector<MailAccount>&) {}
std::string mail_account_list_to_json(const std::vector<MailAccount>&) { return {}; }
std::string mail_account_reply_json(const MailAccount&) { return {}; }
MailAccount mail_account_clone(const MailAccount& a) { return a; }
void mail_message_to_json(std::string&, const MailMessage&) {}
std::string mail_message_to_json(const MailMessage&) { return {}; }
std::string mail_message_to_json(const std::optional<MailMessage>&) { return {}; }
void mail_message_list_to_json(std::string&, const std::vector<MailMessage>&) {}
std::string mail_message_list_to_json(const std::vector<MailMessage>&) { return {}; }
void mail_progress_to_json(std::string&, const MailProgress&) {}
std::string mail_progress_to_json(const MailProgress&) { return {}; }
void mail_stats_to_json(std::string&, const MailStats&) {}
std::string mail_stats_to_json(const MailStats&) { return {}; }
void mail_stats_list_to_json(std::string&, const std::vector<MailStats>&) {}
std::string mail_stats_list_to_json(const std::vector<MailStats>&) { return {}; }
void archive_bytes_field_to_json(std::string&, std::uint64_t) {}
Result<OutlookExport> outlook_export_from_json(std::string_view) { return make_error("not implemented"); }
Result<ExportedCalendar> exported_calendar_from_json(std::string_view) { return make_error("not implemented"); }
Result<std::vector<ExportedCalendar>> exported_calendar_list_from_json(std::string_view) { return make_error("not implemented"); }
void outlook_import_summary_to_json(std::string&, const OutlookImportSummary&) {}
std::string outlook_import_summary_to_json(const OutlookImportSummary&) { return {}; }
void outlook_import_summary_list_to_json(std::string&, const std::vector<OutlookImportSummary>&) {}
std::string outlook_import_summary_list_to_json(const std::vector<OutlookImportSummary>&) { return {}; }
void email_count_to_json(std::string&, const EmailCount&) {}
std::string email_count_to_json(const EmailCount&) { return {}; }
void email_count_list_to_json(std::string&, const std::vector<EmailCount>&) {}
std::vector<EmailCount> sorted_email_counts(const std::map<std::string, std::uint64_t>&) { return {}; }

}  // namespace quorvel
