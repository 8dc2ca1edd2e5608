import { useLayoutEffect, useRef } from "react";
import type { EventName, Events, HostEvent } from "./events";
import { listen } from "./host";

/**
 * Listens to an event until the returned function is called. A registration that completes after
 * that is undone at once, and no event reaches the handler once it was called.
 */
export function listenUntilStopped<E extends EventName>(
  name: E,
  handler: (event: HostEvent<Events[E]>) => void,
  register: typeof listen = listen,
): () => void {
  let active = true;
  let unlisten: (() => void) | undefined;
  void register(name, (event) => {
    if (active) handler(event);
  }).then((stop) => {
    if (active) unlisten = stop;
    else stop();
  });
  return () => {
    active = false;
    unlisten?.();
  };
}

/**
 * Listens to an event while the calling view is mounted. The subscription is made in the commit
 * that puts the view into the document, not in an effect that runs a task later: a sender that sees
 * the window drawn (the host after the page's first draw, another window) finds it listening, and an
 * event sent in between would otherwise be dropped, as events are not kept for later listeners.
 */
export function useEvent<E extends EventName>(name: E, handler: (event: HostEvent<Events[E]>) => void): void {
  const latest = useRef(handler);
  useLayoutEffect(() => {
    latest.current = handler;
  });
  useLayoutEffect(() => listenUntilStopped(name, (event) => latest.current(event)), [name]);
}
