import { CloudClient, type NewServerMailAccount, type ServerMailAccount, type ServerMailAccountChange } from "../../cloud/client";
import { clearDataOwner, loadCloudState, saveCloudState } from "../../cloud/cloudState";
import { CloudSync, type CloudSyncOptions, type SyncedStore } from "../../cloud/cloudSync";
import { signalRHub } from "../../cloud/hubConnection";
import { backendRefreshTokens } from "../../cloud/refreshToken";
import { applyRemote, type LiveData, type LiveStore, type RemoteRecords } from "../../model/liveData";
import { mergeAccountConfigs, mergeMeetingEvents, type SyncedData } from "../../model/syncRecords";
import { invoke } from "../../shell/host";
import { listenUntilStopped } from "../../shell/useEvent";

// The main window's cloud synchronisation: the controller over the live data, started at page
// load, with the triggers that reach it from the page (local changes, the browser coming online)
// and, on the desktop, the back end's mail finds merged into the synced lists.

/** The page event the mail panel fires after it added, changed or removed an account. */
export const MAIL_ACCOUNTS_CHANGED = "quorvel:mail-accounts-changed";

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

const backEndMail: MailFinds = {
  exportEvents: () => invoke("mail_export_events", {}),
  accounts: () => invoke("mail_accounts", {}),
};

/**
 * Takes the meeting events and mail accounts the back end found into the synced data, once both
 * have answered and `stillWanted` says so. A failure of either, or an answer that is not a list,
 * changes nothing.
 */
export async function refreshFromBackEnd(store: SyncedStore, stillWanted: () => boolean, mail: MailFinds = backEndMail): Promise<void> {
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

/** The cloud service's own list of mail accounts, for the mail panel while signed in. */
export interface ServerMail {
  list(): Promise<ServerMailAccount[]>;
  add(account: NewServerMailAccount): Promise<void>;
  update(id: string, changes: ServerMailAccountChange): Promise<void>;
  remove(id: string): Promise<void>;
}

export interface MainCloud {
  sync: CloudSync;
  serverMail: ServerMail;
  /**
   * Begins the synchronisation and listens to its triggers until `stop`; `ready` settles once the
   * page knows whether its stored session can start.
   */
  start(): { ready: Promise<void>; stop(): void };
}

export type ControllerParts = Pick<CloudSyncOptions, "client" | "hub" | "cloudState">;

/** The controller's client and hub for the stored session. */
export function storedSessionParts(): ControllerParts & { client: CloudClient } {
  const cloudState = loadCloudState();
  return { client: new CloudClient(cloudState.server, { tokens: backendRefreshTokens }), hub: signalRHub, cloudState };
}

/**
 * The main window's synchronisation over its live store. Once started, local changes of the synced
 * data start the debounced push, and while signed in the back end's mail finds are merged in when
 * the session starts, after every "mail:updated" and after the mail panel changed an account.
 */
export function mainCloud(
  store: LiveStore,
  parts: ControllerParts & { client: CloudClient } = storedSessionParts(),
  mail: MailFinds = backEndMail,
): MainCloud {
  const synced = syncedStoreOf(store);
  const sync = new CloudSync({ ...parts, store: synced, saveCloudState, clearDataOwner });
  const { client } = parts;

  const start = () => {
    let known = false;
    const signedIn = () => known && sync.current.signedIn;
    const refresh = () => {
      if (signedIn()) void refreshFromBackEnd(synced, signedIn, mail);
    };
    let wasSignedIn = false;
    const followSession = () => {
      const now = signedIn();
      if (now && !wasSignedIn) refresh();
      wasSignedIn = now;
    };
    const online = () => sync.online();
    const accountsChanged = (event: Event) => {
      if (!signedIn()) return;
      const removed = (event as CustomEvent<{ removed?: unknown } | null>).detail?.removed;
      if (typeof removed === "string") dropAccountConfig(synced, removed);
      refresh();
    };

    window.addEventListener("online", online);
    window.addEventListener(MAIL_ACCOUNTS_CHANGED, accountsChanged);
    const stops = [
      store.subscribe((state, previous) => {
        if (syncedDataChanged(state, previous)) sync.dataChanged();
      }),
      sync.subscribe(followSession),
      listenUntilStopped("mail:updated", refresh),
    ];
    const ready = sync.begin().then(() => {
      known = true;
      followSession();
    });
    return {
      ready,
      stop() {
        window.removeEventListener("online", online);
        window.removeEventListener(MAIL_ACCOUNTS_CHANGED, accountsChanged);
        for (const stop of stops) stop();
        sync.dispose();
      },
    };
  };

  return {
    sync,
    serverMail: {
      list: () => client.mailAccounts(),
      add: (account) => client.addMailAccount(account),
      update: (id, changes) => client.updateMailAccount(id, changes),
      remove: (id) => client.removeMailAccount(id),
    },
    start,
  };
}
