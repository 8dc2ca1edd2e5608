import { useSyncExternalStore } from "react";
import { UNSAVED_MESSAGE, type StoreWrites } from "../shell/storeWrites";

/** The warning that some change is not written to this computer's stores yet, while that lasts. */
export function UnsavedWarning({ writes }: { writes: StoreWrites }) {
  const failing = useSyncExternalStore(
    (listener) => writes.subscribe(listener),
    () => writes.failing,
  );
  if (!failing) return null;
  return (
    <div className="unsaved-warning" role="alert">
      {UNSAVED_MESSAGE}
    </div>
  );
}
