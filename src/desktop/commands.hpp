#pragma once
// The 34 own commands of the page: their names, where they run and their arguments, read in the
// order of the table. A command's `read` gives its arguments or the call's error text.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/command_args.hpp"
#include "records/json.hpp"
#include "records/records.hpp"

namespace quorvel::desktop {

enum class Runs { Main, Task };

namespace cmd {

// A command without arguments.
template <std::size_t N>
struct Name {
  constexpr Name(const char (&text)[N]) {
    for (std::size_t i = 0; i < N; ++i) chars[i] = text[i];
  }
  char chars[N] = {};
};

template <Name N, Runs R>
struct NoArgs {
  static constexpr std::string_view command_name{N.chars, sizeof(N.chars) - 1};
  static constexpr Runs runs = R;
  static Result<NoArgs> read(const ArgReader&) { return NoArgs{}; }
};

// ---- main thread ----

struct UpdateReminders {
  static constexpr std::string_view command_name = "update_reminders";
  static constexpr Runs runs = Runs::Main;
  std::vector<TaskDto> tasks;
  SettingsDto settings;
  std::optional<std::vector<std::string>> meetingsDone;
  static Result<UpdateReminders> read(const ArgReader& args);
};

struct SnoozeAlarm {
  static constexpr std::string_view command_name = "snooze_alarm";
  static constexpr Runs runs = Runs::Main;
  std::string id;
  std::int64_t minutes = 0;
  static Result<SnoozeAlarm> read(const ArgReader& args);
};

using DismissAlarm = NoArgs<"dismiss_alarm", Runs::Main>;
using StopAlarmPreview = NoArgs<"stop_alarm_preview", Runs::Main>;

struct PreviewAlarmSound {
  static constexpr std::string_view command_name = "preview_alarm_sound";
  static constexpr Runs runs = Runs::Main;
  std::string name;
  static Result<PreviewAlarmSound> read(const ArgReader& args);
};

struct OpenUrl {
  static constexpr std::string_view command_name = "open_url";
  static constexpr Runs runs = Runs::Main;
  std::string url;
  static Result<OpenUrl> read(const ArgReader& args);
};

using ShowMain = NoArgs<"show_main", Runs::Main>;
using ShowWidget = NoArgs<"show_widget", Runs::Main>;

struct ShowLogin {
  static constexpr std::string_view command_name = "show_login";
  static constexpr Runs runs = Runs::Main;
  std::optional<std::string> message;
  static Result<ShowLogin> read(const ArgReader& args);
};

struct SetWidgetCollapsed {
  static constexpr std::string_view command_name = "set_widget_collapsed";
  static constexpr Runs runs = Runs::Main;
  bool collapsed = false;
  static Result<SetWidgetCollapsed> read(const ArgReader& args);
};

using ShowQuickadd = NoArgs<"show_quickadd", Runs::Main>;
using HideQuickadd = NoArgs<"hide_quickadd", Runs::Main>;

struct ShowDetail {
  static constexpr std::string_view command_name = "show_detail";
  static constexpr Runs runs = Runs::Main;
  json::Value item;
  static Result<ShowDetail> read(const ArgReader& args);
};

using HideDetail = NoArgs<"hide_detail", Runs::Main>;
using HideLogin = NoArgs<"hide_login", Runs::Main>;

struct SetSessionActive {
  static constexpr std::string_view command_name = "set_session_active";
  static constexpr Runs runs = Runs::Main;
  bool active = false;
  static Result<SetSessionActive> read(const ArgReader& args);
};

struct CloudSecretGet {
  static constexpr std::string_view command_name = "cloud_secret_get";
  static constexpr Runs runs = Runs::Main;
  std::string key;
  static Result<CloudSecretGet> read(const ArgReader& args);
};

struct CloudSecretSet {
  static constexpr std::string_view command_name = "cloud_secret_set";
  static constexpr Runs runs = Runs::Main;
  std::string key;
  std::string value;
  static Result<CloudSecretSet> read(const ArgReader& args);
};

struct CloudSecretDelete {
  static constexpr std::string_view command_name = "cloud_secret_delete";
  static constexpr Runs runs = Runs::Main;
  std::string key;
  static Result<CloudSecretDelete> read(const ArgReader& args);
};

using MailAccounts = NoArgs<"mail_accounts", Runs::Main>;
using MailSyncNow = NoArgs<"mail_sync_now", Runs::Main>;
using MailIsSyncing = NoArgs<"mail_is_syncing", Runs::Main>;

// ---- tasks ----

struct MailSaveAccount {
  static constexpr std::string_view command_name = "mail_save_account";
  static constexpr Runs runs = Runs::Task;
  MailAccount account;
  std::optional<std::string> password;
  static Result<MailSaveAccount> read(const ArgReader& args);
};

struct MailRemoveAccount {
  static constexpr std::string_view command_name = "mail_remove_account";
  static constexpr Runs runs = Runs::Task;
  std::string id;
  static Result<MailRemoveAccount> read(const ArgReader& args);
};

struct MailOpenOriginal {
  static constexpr std::string_view command_name = "mail_open_original";
  static constexpr Runs runs = Runs::Task;
  std::string id;
  static Result<MailOpenOriginal> read(const ArgReader& args);
};

using GetMailStats = NoArgs<"mail_stats", Runs::Task>;
using MailFolders = NoArgs<"mail_folders", Runs::Task>;

struct MailMessages {
  static constexpr std::string_view command_name = "mail_messages";
  static constexpr Runs runs = Runs::Task;
  std::optional<std::string> accountId;
  std::optional<std::string> folder;
  std::optional<std::string> query;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
  static Result<MailMessages> read(const ArgReader& args);
};

struct GetMailMessage {
  static constexpr std::string_view command_name = "mail_message";
  static constexpr Runs runs = Runs::Task;
  std::string id;
  std::optional<std::string> messageId;
  static Result<GetMailMessage> read(const ArgReader& args);
};

using MailExportEvents = NoArgs<"mail_export_events", Runs::Task>;

struct CloudSetEvents {
  static constexpr std::string_view command_name = "cloud_set_events";
  static constexpr Runs runs = Runs::Task;
  std::vector<CloudEvent> events;
  static Result<CloudSetEvents> read(const ArgReader& args);
};

using MailImportOutlook = NoArgs<"mail_import_outlook", Runs::Task>;
using DragWidgetTab = NoArgs<"drag_widget_tab", Runs::Task>;
using SnapWidget = NoArgs<"snap_widget", Runs::Task>;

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
