import { useEffect, useState } from "react";
import { createLiveStore, type LiveStore } from "../model/liveData";
import { loadTasksWhole, tasksOverflowed } from "../model/stores";
import { loadLiveData, startLiveEffects } from "../shell/liveEffects";
import { StoreWrites } from "../shell/storeWrites";
import { errorText } from "../shell/failures";
import { LiveStoreContext } from "../shell/useLiveData";
import { useEvent } from "../shell/useEvent";
import { tellStoredFace } from "../widget/storedFace";
import { useCloudSession } from "./cloud/useCloudSession";
import { MainLayout } from "./MainLayout";
import { UnsavedWarning } from "./UnsavedWarning";
import { useMeetingEventsHandOver } from "./useMeetingEventsHandOver";
import { useSessionReports } from "./useSessionReports";

/** The text shown in place of the window when the tasks kept in IndexedDB cannot be read. */
export const UNREADABLE_TASKS = (cause: string) =>
  `No se pudieron leer las tareas guardadas en este equipo (${cause}). Cierra la aplicación y vuelve a abrirla; no se ha borrado nada.`;

/**
 * The main window: it holds the live data, keeps the stores and the back end in step (saying so
 * while a store cannot be written), reports the session, and draws the calendar while a cloud
 * session is signed in. A task list kept in IndexedDB is read before anything else starts: until
 * then nothing is drawn, and should it fail nothing starts (the stores are never written from an
 * empty list that only stands for one not read).
 */
export function MainWindow() {
  const [store, setStore] = useState<LiveStore | null>(() => (tasksOverflowed() ? null : createLiveStore(loadLiveData())));
  const [failure, setFailure] = useState("");
  useEffect(() => {
    if (store) return;
    let current = true;
    loadTasksWhole().then(
      (tasks) => current && setStore(createLiveStore(loadLiveData(tasks))),
      (error: unknown) => current && setFailure(errorText(error)),
    );
    return () => {
      current = false;
    };
  }, [store]);
  if (failure) return <main className="shell" data-session="unreadable"><p className="unsaved-warning" role="alert">{UNREADABLE_TASKS(failure)}</p></main>;
  return store ? <LiveMainWindow store={store} /> : <main className="shell" data-session="loading" />;
}

function LiveMainWindow({ store }: { store: LiveStore }) {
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
