import { useEffect, useState, useSyncExternalStore } from "react";
import type { CloudSync, CloudSyncView, SyncStatus } from "../../cloud/cloudSync";
import { useLiveStore } from "../../shell/useLiveData";
import { mainCloud, type ServerMail } from "./mainCloud";

// What the main window needs of the cloud session: the synchronisation controller started at page
// load over the live data, and its view. Until the stored session has been looked at, the page
// counts as signed out and reports nothing.

export type CloudStatus = SyncStatus;

export interface CloudSession {
  /** False until the page knows whether its stored session can start. */
  known: boolean;
  signedIn: boolean;
  status: CloudStatus;
  error: string;
  view: CloudSyncView;
  cloud: CloudSync;
  /** The cloud service's mail accounts, for the mail panel while signed in. */
  serverMail: ServerMail;
}

export function useCloudSession(): CloudSession {
  const store = useLiveStore();
  const [main] = useState(() => mainCloud(store));
  const [known, setKnown] = useState(false);
  const view = useSyncExternalStore(
    (listener) => main.sync.subscribe(listener),
    () => main.sync.current,
  );
  useEffect(() => {
    const { ready, stop } = main.start();
    let running = true;
    void ready.then(() => {
      if (running) setKnown(true);
    });
    return () => {
      running = false;
      stop();
    };
  }, [main]);
  return {
    known,
    signedIn: known && view.signedIn,
    status: view.status,
    error: view.error,
    view,
    cloud: main.sync,
    serverMail: main.serverMail,
  };
}
