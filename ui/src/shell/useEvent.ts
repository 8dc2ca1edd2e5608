import { useEffect, useRef } from "react";
import type { EventName, Events, HostEvent } from "./events";
import { listen } from "./host";

/**
 * Listens to an event while the calling view is mounted. A registration that completes after the
 * view was unmounted is undone at once.
 */
export function useEvent<E extends EventName>(name: E, handler: (event: HostEvent<Events[E]>) => void): void {
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });
  useEffect(() => {
    let mounted = true;
    let unlisten: (() => void) | undefined;
    void listen(name, (event) => {
      if (mounted) latest.current(event);
    }).then((stop) => {
      if (mounted) unlisten = stop;
      else stop();
    });
    return () => {
      mounted = false;
      unlisten?.();
    };
  }, [name]);
}
