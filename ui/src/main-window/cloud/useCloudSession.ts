import { useSyncExternalStore } from "react";

// What the main window needs of the cloud session: whether it is signed in, its status and the
// error text of an expired session. Until the cloud controller takes this over, a session stored by
// the login window (a user in `quorvel.cloud`) counts as signed in.

export type CloudStatus = "signed-out" | "connecting" | "syncing" | "synced" | "offline" | "expired";

export interface CloudSession {
  signedIn: boolean;
  status: CloudStatus;
  error: string | null;
}

const CLOUD_KEY = "quorvel.cloud";

function storedUser(): boolean {
  try {
    const state: unknown = JSON.parse(localStorage.getItem(CLOUD_KEY) ?? "null");
    return typeof state === "object" && state !== null && typeof (state as { user?: unknown }).user === "object" && (state as { user: unknown }).user !== null;
  } catch {
    return false;
  }
}

const SIGNED_IN: CloudSession = { signedIn: true, status: "connecting", error: null };
const SIGNED_OUT: CloudSession = { signedIn: false, status: "signed-out", error: null };

function subscribe(onChange: () => void): () => void {
  window.addEventListener("storage", onChange);
  return () => window.removeEventListener("storage", onChange);
}

export function useCloudSession(): CloudSession {
  return useSyncExternalStore(subscribe, () => (storedUser() ? SIGNED_IN : SIGNED_OUT));
}
