import { CloudClient, type NewServerMailAccount, type ServerMailAccount, type ServerMailAccountChange } from "../../cloud/client";
import { clearDataOwner, CloudStateWriter, loadCloudState } from "../../cloud/cloudState";
import { CloudSync, type CloudSyncOptions } from "../../cloud/cloudSync";
import { signalRHub } from "../../cloud/hubConnection";
import { backendRefreshTokens } from "../../cloud/refreshToken";
import type { LiveStore } from "../../model/liveData";
import { listenUntilStopped } from "../../shell/useEvent";
import { MAIL_ACCOUNTS_CHANGED, mailCalls } from "../mail/mailApi";
import { dropAccountConfig, refreshFromBackEnd, syncedDataChanged, syncedStoreOf, type MailFinds } from "./syncedLiveData";

// The main window's cloud synchronisation: the controller over the live data, started at page
// load, with the triggers that reach it from the page (local changes, the browser coming online)
// and, on the desktop, the back end's mail finds merged into the synced lists.

const backEndMail: MailFinds = { exportEvents: mailCalls.exportEvents, accounts: mailCalls.accounts };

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
  const sync = new CloudSync({ ...parts, store: synced, stateWriter: new CloudStateWriter(), clearDataOwner });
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
