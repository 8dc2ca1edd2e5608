import { useEffect, useRef, useState } from "react";
import type { EventName } from "./events";
import { applyStoredTheme } from "./theme";
import { listenUntilStopped } from "./useEvent";

export interface SnapshotOptions {
  /** Also re-read every so many milliseconds while the page is visible (the widget: each second). */
  everyMs?: number;
  /** Events after which the window reads again, such as "widget:wake" or "detail:show". */
  events?: readonly EventName[];
  /**
   * The stored keys that `read` reads: a storage event of another key (such as each write of the
   * cloud state while a synchronisation runs) is no reason to read them all again.
   */
  keys?: readonly string[];
}

/**
 * For the windows that only read the stores (widget, quick-add, detail, alarm): the value `read`
 * answers, read again on the storage event (another window wrote one of `keys`, or any key when
 * none are named), when the window gains focus or becomes visible, on the given events and, while
 * the window is visible, every `everyMs`: a hidden window has no ticks (each reading parses the
 * stores afresh, only garbage while nobody sees it) and reads again once shown. Each reading
 * re-applies the stored theme. The value keeps its identity while its JSON text stays the same, so
 * nothing is drawn again for a reading that found nothing new.
 */
export function useStoredSnapshot<T>(read: () => T, options: SnapshotOptions = {}): T {
  const latestRead = useRef(read);
  latestRead.current = read;
  const [value, setValue] = useState(() => {
    applyStoredTheme();
    return read();
  });
  const lastText = useRef(JSON.stringify(value));
  const { everyMs } = options;
  const events = (options.events ?? []).join(" ");
  const keys = (options.keys ?? []).join(" ");

  useEffect(() => {
    const reload = () => {
      applyStoredTheme();
      const next = latestRead.current();
      const text = JSON.stringify(next);
      if (text === lastText.current) return;
      lastText.current = text;
      setValue(next);
    };
    let timer: number | undefined;
    const readWhileVisible = () => {
      const visible = document.visibilityState === "visible";
      if (visible && everyMs && timer === undefined) timer = window.setInterval(reload, everyMs);
      if (!visible && timer !== undefined) {
        window.clearInterval(timer);
        timer = undefined;
      }
      return visible;
    };
    const onVisibility = () => {
      if (readWhileVisible()) reload();
    };
    const watched = keys === "" ? undefined : new Set(keys.split(" "));
    // A key of null: the storage was cleared.
    const onStorage = (event: StorageEvent) => {
      if (!watched || event.key === null || watched.has(event.key)) reload();
    };
    window.addEventListener("storage", onStorage);
    window.addEventListener("focus", reload);
    document.addEventListener("visibilitychange", onVisibility);
    readWhileVisible();
    const stops = events
      .split(" ")
      .filter(Boolean)
      .map((name) => listenUntilStopped(name as EventName, reload));
    reload();
    return () => {
      window.removeEventListener("storage", onStorage);
      window.removeEventListener("focus", reload);
      document.removeEventListener("visibilitychange", onVisibility);
      if (timer !== undefined) window.clearInterval(timer);
      for (const stop of stops) stop();
    };
  }, [everyMs, events, keys]);

  return value;
}
