import type {
  CloudEvent,
  MailAccount,
  MailMessage,
  MailStats,
  OutlookImportSummary,
  SettingsDto,
  TaskDto,
} from "../model/records";

type None = Record<string, never>;

/** The back end's own commands: the arguments each takes and what it answers. */
export interface Commands {
  update_reminders: { args: { tasks: TaskDto[]; settings: SettingsDto; meetingsDone?: string[] | null }; reply: null };
  snooze_alarm: { args: { id: string; minutes: number }; reply: null };
  dismiss_alarm: { args: None; reply: null };
  stop_alarm_preview: { args: None; reply: null };
  preview_alarm_sound: { args: { name: string }; reply: null };
  open_url: { args: { url: string }; reply: null };
  show_main: { args: None; reply: null };
  show_widget: { args: None; reply: null };
  show_login: { args: { message?: string | null }; reply: null };
  set_widget_collapsed: { args: { collapsed: boolean }; reply: string };
  show_quickadd: { args: None; reply: null };
  hide_quickadd: { args: None; reply: null };
  show_detail: { args: { item: unknown }; reply: null };
  hide_detail: { args: None; reply: null };
  hide_login: { args: None; reply: null };
  set_session_active: { args: { active: boolean }; reply: null };
  cloud_secret_get: { args: { key: string }; reply: string | null };
  cloud_secret_set: { args: { key: string; value: string }; reply: null };
  cloud_secret_delete: { args: { key: string }; reply: null };
  mail_accounts: { args: None; reply: MailAccount[] };
  mail_sync_now: { args: None; reply: MailAccount[] };
  mail_is_syncing: { args: None; reply: boolean };
  mail_save_account: { args: { account: MailAccount; password?: string | null }; reply: MailAccount };
  mail_remove_account: { args: { id: string }; reply: null };
  mail_open_original: { args: { id: string }; reply: null };
  mail_stats: { args: None; reply: MailStats[] };
  mail_folders: { args: None; reply: string[] };
  mail_messages: {
    args: {
      accountId?: string | null;
      folder?: string | null;
      query?: string | null;
      limit?: number | null;
      offset?: number | null;
    };
    reply: MailMessage[];
  };
  mail_message: { args: { id: string; messageId?: string | null }; reply: MailMessage | null };
  mail_export_events: { args: None; reply: CloudEvent[] };
  cloud_set_events: { args: { events: CloudEvent[] }; reply: null };
  mail_import_outlook: { args: None; reply: OutlookImportSummary[] };
  drag_widget_tab: { args: None; reply: string };
  snap_widget: { args: None; reply: string };
}

export type CommandName = keyof Commands;
export type CommandArgs<C extends CommandName> = Commands[C]["args"];
export type CommandReply<C extends CommandName> = Commands[C]["reply"];
