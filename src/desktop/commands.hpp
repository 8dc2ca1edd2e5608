/*
 * Describes the page's commands as types, so that names, threads and arguments are fixed at
 * compile time. A literal becomes a Name, Command turns it into command_name and runs, and a
 * struct derived from Command adds its members and hides the empty args with its own list. The
 * dispatcher builds its table from All, and read_command walks args to fill a fresh struct. A new
 * command therefore needs its type and an entry in All, and the count the dispatcher asserts must
 * change with it.
 */
#pragma once
// The 34 own commands of the page: their names, where they run and their arguments. A command with
// arguments has them as its members and lists them, in the order they are read, in `args`: the key,
// the member and the reader of its value; a member that is a std::optional is an optional argument.
// read_command (desktop/command_args.hpp) reads them all.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "desktop/command_args.hpp"
#include "records/json.hpp"
#include "records/records.hpp"

namespace quorvel::desktop {

// Main runs the body inside Dispatcher::invoke and answers before it returns; Task posts the work
// to the worker pool, and the reply comes back through the main thread.
enum class Runs { Main, Task };

namespace cmd {

// Carries a string literal as a template argument, which a pointer to a literal cannot do. N is
// deduced from the literal and counts its terminating zero.
template <std::size_t N>
struct Name {
  // Left implicit so that the literal in Command<"open_url", Runs::Main> converts by itself.
  constexpr Name(const char (&text)[N]) {
    // The terminating zero is copied too; command_name cuts it off.
    for (std::size_t i = 0; i < N; ++i) chars[i] = text[i];
  }
  // Has to stay public, since a class used as the type of a template parameter may have no private
  // members.
  char chars[N] = {};
};

// A command's name and where it runs; without a list of its own it takes no arguments.
template <Name N, Runs R>
struct Command {
  // Drops the terminating zero: "open_url" gives an array of 9 and a view of 8 characters. With
  // the zero left in, the exact match in Dispatcher::find would fail. The view stays valid because
  // a template argument of class type has static storage.
  static constexpr std::string_view command_name{N.chars, sizeof(N.chars) - 1};
  static constexpr Runs runs = R;
  // read_command folds over this list with &&, and an empty fold is true, so it succeeds for a
  // command without arguments, even with a bytes payload.
  static constexpr std::tuple<> args{};
};

// ---- main thread ----

struct UpdateReminders : Command<"update_reminders", Runs::Main> {
  std::vector<TaskDto> tasks;
  SettingsDto settings;
  std::optional<std::vector<std::string>> meetingsDone;
  // Has to stand below the members it names, because the initializer of a static member sees only
  // what the class has declared above it. The same holds for the other args lists here.
  static constexpr auto args = std::tuple{arg("tasks", &UpdateReminders::tasks, task_list_from_value),
                                          arg("settings", &UpdateReminders::settings, settings_from_arg),
                                          arg("meetingsDone", &UpdateReminders::meetingsDone, string_list_from_value)};
};

struct SnoozeAlarm : Command<"snooze_alarm", Runs::Main> {
  std::string id;
  // read_command default-initializes the struct, so without the initializer this would hold an
  // indeterminate value until the argument is read.
  std::int64_t minutes = 0;
  static constexpr auto args = std::tuple{arg("id", &SnoozeAlarm::id, string_from_value),
                                          arg("minutes", &SnoozeAlarm::minutes, i64_from_value)};
};

using DismissAlarm = Command<"dismiss_alarm", Runs::Main>;
using StopAlarmPreview = Command<"stop_alarm_preview", Runs::Main>;

struct PreviewAlarmSound : Command<"preview_alarm_sound", Runs::Main> {
  std::string name;
  static constexpr auto args = std::tuple{arg("name", &PreviewAlarmSound::name, string_from_value)};
};

struct OpenUrl : Command<"open_url", Runs::Main> {
  // Taken as plain text here; open_url hands it on only when is_external_link accepts it.
  std::string url;
  static constexpr auto args = std::tuple{arg("url", &OpenUrl::url, string_from_value)};
};

using ShowMain = Command<"show_main", Runs::Main>;
using ShowWidget = Command<"show_widget", Runs::Main>;

struct ShowLogin : Command<"show_login", Runs::Main> {
  // The member's type is what makes the argument optional: arg deduces T as
  // std::optional<std::string> and V as std::string, the two differ, and Arg::optional becomes
  // true. With a plain std::string they would match, and a call without a message would fail.
  std::optional<std::string> message;
  static constexpr auto args = std::tuple{arg("message", &ShowLogin::message, string_from_value)};
};

struct SetWidgetCollapsed : Command<"set_widget_collapsed", Runs::Main> {
  bool collapsed = false;
  static constexpr auto args = std::tuple{arg("collapsed", &SetWidgetCollapsed::collapsed, bool_from_value)};
};

using ShowQuickadd = Command<"show_quickadd", Runs::Main>;
using HideQuickadd = Command<"hide_quickadd", Runs::Main>;

struct ShowDetail : Command<"show_detail", Runs::Main> {
  // Kept as JSON, with no record type to fix its shape.
  json::Value item;
  static constexpr auto args = std::tuple{arg("item", &ShowDetail::item, any_value)};
};

using HideDetail = Command<"hide_detail", Runs::Main>;
using HideLogin = Command<"hide_login", Runs::Main>;

struct SetSessionActive : Command<"set_session_active", Runs::Main> {
  bool active = false;
  static constexpr auto args = std::tuple{arg("active", &SetSessionActive::active, bool_from_value)};
};

struct CloudSecretGet : Command<"cloud_secret_get", Runs::Main> {
  // Has to equal cloud_secret_key for the body to succeed; that is checked in the body, not while
  // reading.
  std::string key;
  static constexpr auto args = std::tuple{arg("key", &CloudSecretGet::key, string_from_value)};
};

struct CloudSecretSet : Command<"cloud_secret_set", Runs::Main> {
  std::string key;
  std::string value;
  static constexpr auto args = std::tuple{arg("key", &CloudSecretSet::key, string_from_value),
                                          arg("value", &CloudSecretSet::value, string_from_value)};
};

struct CloudSecretDelete : Command<"cloud_secret_delete", Runs::Main> {
  std::string key;
  static constexpr auto args = std::tuple{arg("key", &CloudSecretDelete::key, string_from_value)};
};

using MailAccounts = Command<"mail_accounts", Runs::Main>;
using MailSyncNow = Command<"mail_sync_now", Runs::Main>;
using MailIsSyncing = Command<"mail_is_syncing", Runs::Main>;

// ---- tasks ----

struct MailSaveAccount : Command<"mail_save_account", Runs::Task> {
  MailAccount account;
  // None and an empty text mean the same to mail_save_account: keep the stored password.
  std::optional<std::string> password;
  static constexpr auto args = std::tuple{arg("account", &MailSaveAccount::account, mail_account_from_any_value),
                                          arg("password", &MailSaveAccount::password, string_from_value)};
};

struct MailRemoveAccount : Command<"mail_remove_account", Runs::Task> {
  std::string id;
  static constexpr auto args = std::tuple{arg("id", &MailRemoveAccount::id, string_from_value)};
};

struct MailOpenOriginal : Command<"mail_open_original", Runs::Task> {
  std::string id;
  static constexpr auto args = std::tuple{arg("id", &MailOpenOriginal::id, string_from_value)};
};

using GetMailStats = Command<"mail_stats", Runs::Task>;
using MailFolders = Command<"mail_folders", Runs::Task>;

struct MailMessages : Command<"mail_messages", Runs::Task> {
  // None means that the call left the argument out or sent null, so the body can tell that from an
  // empty text or a zero.
  std::optional<std::string> accountId;
  std::optional<std::string> folder;
  std::optional<std::string> query;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
  static constexpr auto args = std::tuple{arg("accountId", &MailMessages::accountId, string_from_value),
                                          arg("folder", &MailMessages::folder, string_from_value),
                                          arg("query", &MailMessages::query, string_from_value),
                                          arg("limit", &MailMessages::limit, i64_from_value),
                                          arg("offset", &MailMessages::offset, i64_from_value)};
};

struct GetMailMessage : Command<"mail_message", Runs::Task> {
  std::string id;
  std::optional<std::string> messageId;
  static constexpr auto args = std::tuple{arg("id", &GetMailMessage::id, string_from_value),
                                          arg("messageId", &GetMailMessage::messageId, string_from_value)};
};

using MailExportEvents = Command<"mail_export_events", Runs::Task>;

struct CloudSetEvents : Command<"cloud_set_events", Runs::Task> {
  // The dispatcher moves the command into its body, so the body owns this list.
  std::vector<CloudEvent> events;
  static constexpr auto args = std::tuple{arg("events", &CloudSetEvents::events, cloud_event_list_from_value)};
};

using MailImportOutlook = Command<"mail_import_outlook", Runs::Task>;
using DragWidgetTab = Command<"drag_widget_tab", Runs::Task>;
using SnapWidget = Command<"snap_widget", Runs::Task>;

// Every command, in the order of the table.
template <typename... C>
struct List {};
using All = List<UpdateReminders, SnoozeAlarm, DismissAlarm, StopAlarmPreview, PreviewAlarmSound, OpenUrl,
                 ShowMain, ShowWidget, ShowLogin, SetWidgetCollapsed, ShowQuickadd, HideQuickadd, ShowDetail,
                 HideDetail, HideLogin, SetSessionActive, CloudSecretGet, CloudSecretSet, CloudSecretDelete,
                 MailAccounts, MailSyncNow, MailIsSyncing, MailSaveAccount, MailRemoveAccount, MailOpenOriginal,
                 GetMailStats, MailFolders, MailMessages, GetMailMessage, MailExportEvents, CloudSetEvents,
                 MailImportOutlook, DragWidgetTab, SnapWidget>;

}  // namespace cmd
}  // namespace quorvel::desktop
