import type { SyncedStore } from "../../cloud/cloudSync";
import { applyRemote, type LiveData, type LiveStore, type RemoteRecords } from "../../model/liveData";
import { mergeAccountConfigs, mergeMeetingEvents, type SyncedData } from "../../model/syncRecords";

// The main window's live data as the synchronisation controller sees it, and the merges of what the
// back end found in mail into it. No I/O here: the callers hand in the back end's answers.

/** The live data as the controller sees it; what it hands back becomes one change of the store. */
export function syncedStoreOf(store: LiveStore): SyncedStore {
  return {
    get: () => {
      const state = store.getState();
      return {
        tasks: state.tasks,
        settings: state.settings,
        meetingDone: state.outlookDone,
        meetingEvents: state.meetingEvents,
        accountConfigs: state.mailAccounts,
      };
    },
    set: (parts) => {
      const records: RemoteRecords = {};
      if (parts.tasks) records.tasks = parts.tasks;
      if (parts.settings) records.settings = parts.settings;
      if (parts.meetingDone) records.outlookDone = parts.meetingDone;
      if (parts.meetingEvents) records.meetingEvents = parts.meetingEvents;
      if (parts.accountConfigs) records.mailAccounts = parts.accountConfigs;
      store.update(applyRemote(records));
    },
  };
}

/** Whether a change of the live data touched what the synchronisation keeps the same everywhere. */
export function syncedDataChanged(state: LiveData, previous: LiveData): boolean {
  return (
    state.tasks !== previous.tasks ||
    state.settings !== previous.settings ||
    state.outlookDone !== previous.outlookDone ||
    state.meetingEvents !== previous.meetingEvents ||
    state.mailAccounts !== previous.mailAccounts
  );
}

/** What the back end answers about mail: the events it found and its accounts. */
export interface MailFinds {
  exportEvents(): Promise<unknown>;
  accounts(): Promise<unknown>;
}

/**
 * Takes the meeting events and mail accounts the back end found into the synced data, once both
 * have answered and `stillWanted` says so. A failure of either, or an answer that is not a list,
 * changes nothing.
 */
export async function refreshFromBackEnd(store: SyncedStore, stillWanted: () => boolean, mail: MailFinds): Promise<void> {
  let exported: unknown;
  let accounts: unknown;
  try {
    [exported, accounts] = await Promise.all([mail.exportEvents(), mail.accounts()]);
  } catch {
    return;
  }
  if (!stillWanted() || !Array.isArray(exported) || !Array.isArray(accounts)) return;
  const current = store.get();
  const parts: Partial<SyncedData> = {};
  const meetingEvents = mergeMeetingEvents(current.meetingEvents, exported);
  if (meetingEvents !== current.meetingEvents) parts.meetingEvents = meetingEvents;
  const accountConfigs = mergeAccountConfigs(current.accountConfigs, accounts);
  if (accountConfigs !== current.accountConfigs) parts.accountConfigs = accountConfigs;
  if (Object.keys(parts).length > 0) store.set(parts);
}

/** Drops the config of an account the mail panel removed. */
export function dropAccountConfig(store: SyncedStore, email: string): void {
  const current = store.get().accountConfigs;
  const accountConfigs = mergeAccountConfigs(current, [], [email]);
  if (accountConfigs !== current) store.set({ accountConfigs });
}
