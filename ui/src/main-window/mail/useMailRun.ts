import { useEffect, useRef, useState } from "react";
import type { MailAccount, MailProgress } from "../../model/records";
import { mailCalls } from "./mailApi";

// A synchronisation run as a mail view sees it: the syncing flag taken from the back end when the
// view is shown, set by the view's own "Sincronizar" and by every "mail:progress", cleared by
// "mail:updated"; the latest progress of each account and of any. A run can end without
// "mail:updated" (the mail store could not be opened), so while the flag is set the back end is
// asked every few seconds whether a run is still going; a "no" ends the run as "mail:updated" would,
// with the accounts read again.

/** How often a view asks whether the run it shows is still going. */
export const SYNC_CHECK_MS = 5_000;

export interface MailRunHandlers {
  /** The run ended: the accounts as the back end holds them now. */
  onUpdated(accounts: MailAccount[]): void;
  onProgress?(progress: MailProgress): void;
}

export interface MailRun {
  syncing: boolean;
  /** The latest progress of each account, by account id. */
  progress: Readonly<Record<string, MailProgress>>;
  /** The latest progress of any account. */
  latest: MailProgress | null;
  /** Starts a run of every enabled account. */
  startSync(): void;
}

/** A gate that opens at most once per interval; the first call always opens it. */
export function onceEvery(intervalMs: number, now: () => number = Date.now): () => boolean {
  let last = Number.NEGATIVE_INFINITY;
  return () => {
    const at = now();
    if (at - last <= intervalMs) return false;
    last = at;
    return true;
  };
}

export function useMailRun(handlers: MailRunHandlers): MailRun {
  const [syncing, setSyncing] = useState(false);
  const [progress, setProgress] = useState<Record<string, MailProgress>>({});
  const [latest, setLatest] = useState<MailProgress | null>(null);
  const latestHandlers = useRef(handlers);
  useEffect(() => {
    latestHandlers.current = handlers;
  });
  // Counts what told the view about a run, so that an answer to an older question about the run
  // does not undo what was heard since.
  const heard = useRef(0);

  const over = () => {
    heard.current++;
    setSyncing(false);
    setProgress({});
    setLatest(null);
  };
  const ended = (accounts: MailAccount[]) => {
    over();
    latestHandlers.current.onUpdated(accounts);
  };

  useEffect(() => {
    let shown = true;
    const asked = heard.current;
    mailCalls.isSyncing().then(
      (running) => {
        if (shown && asked === heard.current) setSyncing(running === true);
      },
      () => {},
    );
    const stops = [
      mailCalls.onUpdated(ended),
      mailCalls.onProgress((entry) => {
        heard.current++;
        setSyncing(true);
        setProgress((map) => ({ ...map, [entry.accountId]: entry }));
        setLatest(entry);
        latestHandlers.current.onProgress?.(entry);
      }),
    ];
    return () => {
      shown = false;
      for (const stop of stops) stop();
    };
    // The listeners live as long as the view; `ended` reads only refs and setters.
  }, []);

  useEffect(() => {
    if (!syncing) return;
    let shown = true;
    const timer = setInterval(() => {
      const asked = heard.current;
      const still = () => shown && asked === heard.current;
      mailCalls.isSyncing().then(
        (running) => {
          if (running || !still()) return;
          mailCalls.accounts().then(
            (accounts) => {
              if (still()) ended(accounts);
            },
            () => {
              if (still()) over();
            },
          );
        },
        () => {},
      );
    }, SYNC_CHECK_MS);
    return () => {
      shown = false;
      clearInterval(timer);
    };
  }, [syncing]);

  const startSync = () => {
    heard.current++;
    setSyncing(true);
    mailCalls.syncNow();
  };

  return { syncing, progress, latest, startSync };
}
