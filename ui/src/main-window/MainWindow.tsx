import { useEffect, useState } from "react";
import { createLiveStore } from "../model/liveData";
import { loadLiveData, startLiveEffects } from "../shell/liveEffects";
import { StoreWrites } from "../shell/storeWrites";
import { LiveStoreContext } from "../shell/useLiveData";
import { useEvent } from "../shell/useEvent";
import { tellStoredFace } from "../widget/storedFace";
import { useCloudSession } from "./cloud/useCloudSession";
import { MainLayout } from "./MainLayout";
import { UnsavedWarning } from "./UnsavedWarning";
import { useMeetingEventsHandOver } from "./useMeetingEventsHandOver";
import { useSessionReports } from "./useSessionReports";

/**
 * The main window: it holds the live data, keeps the stores and the back end in step (saying so
 * while a store cannot be written), reports the session, and draws the calendar while a cloud
 * session is signed in.
 */
export function MainWindow() {
  const [store] = useState(() => createLiveStore(loadLiveData()));
  const [writes] = useState(() => new StoreWrites());
  useEffect(() => startLiveEffects(store, writes), [store, writes]);
  // The widget's page loads only once the widget is first shown: the back end learns its stored face
  // from here, at start, so that its first show already has the widget's shape and place.
  useEffect(() => void tellStoredFace(), []);
  // A sign-in in the login window changes whose data the stores hold: start again from them.
  useEvent("auth:signed-in", () => window.location.reload());
  return (
    <LiveStoreContext.Provider value={store}>
      <SessionGate />
      <UnsavedWarning writes={writes} />
    </LiveStoreContext.Provider>
  );
}

/** Signed out, the window draws nothing: the back end shows the sign-in window in its place. */
function SessionGate() {
  const session = useCloudSession();
  useSessionReports(session);
  useMeetingEventsHandOver(session.signedIn);
  return session.signedIn ? <MainLayout session={session} /> : <main className="shell" data-session="signed-out" />;
}
