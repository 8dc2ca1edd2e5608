/*
 * Turns a call's arguments into typed command structs, with one read function for each command
 * that takes arguments. Each starts from a default struct and fills its members one at a time
 * through ArgReader, which gets the key to look up and the reader for its value. The first
 * argument that fails ends the function with that error, so the order of the reads decides which
 * of several bad arguments is reported.
 */
#include "desktop/commands.hpp"

namespace quorvel::desktop {

std::string bytes_payload_message(std::string_view command, std::string_view key) {
  std::string s = "command ";
  s.append(command).append(" expected a value for key ").append(key).append(" but the IPC call used a bytes payload");
  return s;
}

namespace cmd {

// Reads one argument into `field`, or returns the call's error from the enclosing reader.
#define QUORVEL_READ(field, expr)              \
  do {                                         \
    auto r_ = (expr);                          \
    if (!r_) return r_;                        \
    field = std::move(r_).value();             \
  } while (false)

Result<UpdateReminders> UpdateReminders::read(const ArgReader& args) {
  UpdateReminders c;
  QUORVEL_READ(c.tasks, args.required("tasks", task_list_from_value));
  QUORVEL_READ(c.settings, args.required("settings", settings_from_arg));
  // Missing or null gives none, which is kept apart from a list with no entries.
  QUORVEL_READ(c.meetingsDone, args.optional("meetingsDone", string_list_from_value));
  return c;
}

Result<SnoozeAlarm> SnoozeAlarm::read(const ArgReader& args) {
  SnoozeAlarm c;
  // When both arguments are missing, the call fails over id and minutes is not looked at.
  QUORVEL_READ(c.id, args.required("id", string_from_value));
  // No range is applied to the minutes here; whatever i64_from_value accepts is stored.
  QUORVEL_READ(c.minutes, args.required("minutes", i64_from_value));
  return c;
}

Result<PreviewAlarmSound> PreviewAlarmSound::read(const ArgReader& args) {
  PreviewAlarmSound c;
  QUORVEL_READ(c.name, args.required("name", string_from_value));
  return c;
}

Result<OpenUrl> OpenUrl::read(const ArgReader& args) {
  OpenUrl c;
  QUORVEL_READ(c.url, args.required("url", string_from_value));
  return c;
}

Result<ShowLogin> ShowLogin::read(const ArgReader& args) {
  ShowLogin c;
  QUORVEL_READ(c.message, args.optional("message", string_from_value));
  return c;
}

Result<SetWidgetCollapsed> SetWidgetCollapsed::read(const ArgReader& args) {
  SetWidgetCollapsed c;
  QUORVEL_READ(c.collapsed, args.required("collapsed", bool_from_value));
  return c;
}

Result<ShowDetail> ShowDetail::read(const ArgReader& args) {
  ShowDetail c;
  // any_value hands back the JSON value as it is, so the item's shape is not examined at this
  // point.
  QUORVEL_READ(c.item, args.required("item", any_value));
  return c;
}

Result<SetSessionActive> SetSessionActive::read(const ArgReader& args) {
  SetSessionActive c;
  QUORVEL_READ(c.active, args.required("active", bool_from_value));
  return c;
}

Result<CloudSecretGet> CloudSecretGet::read(const ArgReader& args) {
  CloudSecretGet c;
  QUORVEL_READ(c.key, args.required("key", string_from_value));
  return c;
}

Result<CloudSecretSet> CloudSecretSet::read(const ArgReader& args) {
  CloudSecretSet c;
  // Read as plain text here; cloud_secret_set is what compares it with the permitted key.
  QUORVEL_READ(c.key, args.required("key", string_from_value));
  QUORVEL_READ(c.value, args.required("value", string_from_value));
  return c;
}

Result<CloudSecretDelete> CloudSecretDelete::read(const ArgReader& args) {
  CloudSecretDelete c;
  QUORVEL_READ(c.key, args.required("key", string_from_value));
  return c;
}

Result<MailSaveAccount> MailSaveAccount::read(const ArgReader& args) {
  MailSaveAccount c;
  QUORVEL_READ(c.account, args.required("account", mail_account_from_any_value));
  // A call without a password still reads well; mail_save_account then leaves the stored one in
  // place.
  QUORVEL_READ(c.password, args.optional("password", string_from_value));
  return c;
}

Result<MailRemoveAccount> MailRemoveAccount::read(const ArgReader& args) {
  MailRemoveAccount c;
  QUORVEL_READ(c.id, args.required("id", string_from_value));
  return c;
}

Result<MailOpenOriginal> MailOpenOriginal::read(const ArgReader& args) {
  MailOpenOriginal c;
  QUORVEL_READ(c.id, args.required("id", string_from_value));
  return c;
}

Result<MailMessages> MailMessages::read(const ArgReader& args) {
  MailMessages c;
  // All five arguments are optional, so an empty object reads well and leaves each member none. A
  // value that is present but refused by its reader still fails the call.
  QUORVEL_READ(c.accountId, args.optional("accountId", string_from_value));
  QUORVEL_READ(c.folder, args.optional("folder", string_from_value));
  QUORVEL_READ(c.query, args.optional("query", string_from_value));
  QUORVEL_READ(c.limit, args.optional("limit", i64_from_value));
  QUORVEL_READ(c.offset, args.optional("offset", i64_from_value));
  return c;
}

Result<GetMailMessage> GetMailMessage::read(const ArgReader& args) {
  GetMailMessage c;
  QUORVEL_READ(c.id, args.required("id", string_from_value));
  // Unlike id, this may be left out: {"id": "a"} reads well and messageId stays none.
  QUORVEL_READ(c.messageId, args.optional("messageId", string_from_value));
  return c;
}

Result<CloudSetEvents> CloudSetEvents::read(const ArgReader& args) {
  CloudSetEvents c;
  // The list is read as a whole: when its reader fails, the caller gets the error and no partly
  // filled command.
  QUORVEL_READ(c.events, args.required("events", cloud_event_list_from_value));
  return c;
}

#undef QUORVEL_READ

}  // namespace cmd
}  // namespace quorvel::desktop
