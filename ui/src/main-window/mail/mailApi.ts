import { MAIL_PAGE_SIZE } from "../../model/mailViewer";
import type { MailAccount, MailProgress } from "../../model/records";
import { invoke, invokeForEffect } from "../../shell/host";
import { listenUntilStopped } from "../../shell/useEvent";

// The one layer through which the main window reaches the mail commands and events. Empty texts
// go to the back end as null; every call answers the back end's value or rejects with its text,
// but `syncNow`: it starts a run, and nothing waits for its answer.

/** The page event fired after the mail panel added, changed or removed an account. */
export const MAIL_ACCOUNTS_CHANGED = "quorvel:mail-accounts-changed";

/** The filters of the message list; an empty text filters nothing. */
export interface MessageFilters {
  accountId: string;
  folder: string;
  query: string;
}

const orNull = (text: string | null | undefined) => (text ? text : null);

export const mailCalls = {
  accounts: () => invoke("mail_accounts", {}),
  saveAccount: (account: MailAccount, password: string) => invoke("mail_save_account", { account, password: orNull(password) }),
  removeAccount: (id: string) => invoke("mail_remove_account", { id }),
  syncNow: () => invokeForEffect("mail_sync_now", {}),
  isSyncing: () => invoke("mail_is_syncing", {}),
  messages: (filters: MessageFilters, offset = 0) =>
    invoke("mail_messages", {
      accountId: orNull(filters.accountId),
      folder: orNull(filters.folder),
      query: orNull(filters.query),
      limit: MAIL_PAGE_SIZE,
      offset,
    }),
  folders: () => invoke("mail_folders", {}),
  message: (id: string, messageId?: string) => invoke("mail_message", { id, messageId: orNull(messageId) }),
  openOriginal: (id: string) => invoke("mail_open_original", { id }),
  stats: () => invoke("mail_stats", {}),
  importOutlook: () => invoke("mail_import_outlook", {}),
  exportEvents: () => invoke("mail_export_events", {}),
  /** Hears "mail:updated" until the returned function is called. */
  onUpdated: (handler: (accounts: MailAccount[]) => void) =>
    listenUntilStopped("mail:updated", ({ payload }) => handler(Array.isArray(payload) ? payload : [])),
  /** Hears "mail:progress" until the returned function is called. */
  onProgress: (handler: (progress: MailProgress) => void) => listenUntilStopped("mail:progress", ({ payload }) => handler(payload)),
};

/** Tells the main window that the accounts changed; `removed` names the address of a removed one. */
export function announceAccountsChanged(removed?: string): void {
  window.dispatchEvent(new CustomEvent(MAIL_ACCOUNTS_CHANGED, { detail: removed === undefined ? {} : { removed } }));
}
