import { createContext, useContext, useSyncExternalStore } from "react";
import type { LiveData, LiveStore } from "../model/liveData";

/** The main window's live store, for every view below it. */
export const LiveStoreContext = createContext<LiveStore | null>(null);

export function useLiveStore(): LiveStore {
  const store = useContext(LiveStoreContext);
  if (!store) throw new Error("useLiveStore outside the main window's LiveStoreContext");
  return store;
}

/**
 * A value read from the live data, drawn again when it changes. The selector must answer a member
 * of the state or a value that stays the same while its inputs do (derive lists with useMemo).
 */
export function useLiveData<T>(select: (state: LiveData) => T): T {
  const store = useLiveStore();
  return useSyncExternalStore(store.subscribe, () => select(store.getState()));
}
