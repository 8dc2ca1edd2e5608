import { useEffect, useState } from "react";
import { createLiveStore } from "../model/liveData";
import { loadLiveData, startLiveEffects } from "../shell/liveEffects";
import { LiveStoreContext } from "../shell/useLiveData";
import { useEvent } from "../shell/useEvent";

/** The main window: it holds the live data, keeps the stores and the back end in step, and draws the shell. */
export function MainWindow() {
  const [store] = useState(() => createLiveStore(loadLiveData()));
  useEffect(() => startLiveEffects(store), [store]);
  // A sign-in in the login window changes whose data the stores hold: start again from them.
  useEvent("auth:signed-in", () => window.location.reload());
  return (
    <LiveStoreContext.Provider value={store}>
      <div className="shell" />
    </LiveStoreContext.Provider>
  );
}
