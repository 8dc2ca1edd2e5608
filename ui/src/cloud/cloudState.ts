import { wipeLocalData } from "../model/stores";
import type { CloudUser } from "./client";
import { BUILT_IN_SERVER } from "./server";

// The cloud session record that every window shares through local storage, and the data owner:
// the id of the user whose data the local stores hold.

export const CLOUD_STATE_KEY = "quorvel.cloud";
export const DATA_OWNER_KEY = "quorvel.data-owner";

export interface CloudState {
  /** Base URL of the cloud service of this session. */
  server: string;
  user: CloudUser | null;
  /** Identifies this installation to the service. */
  deviceId: string;
  /** The server's change cursor reached by the last pull. */
  cursor: number;
  /** Record key → hash of the version last agreed with the server ("" for known deleted). */
  snapshot: Record<string, string>;
}

function storage(): Storage | undefined {
  try {
    return globalThis.localStorage ?? undefined;
  } catch {
    return undefined;
  }
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

function readUser(value: unknown): CloudUser | null {
  if (!isObject(value) || typeof value.id !== "string" || value.id === "") return null;
  return {
    id: value.id,
    email: typeof value.email === "string" ? value.email : "",
    displayName: typeof value.displayName === "string" ? value.displayName : "",
  };
}

function readSnapshot(value: unknown): Record<string, string> {
  if (!isObject(value)) return {};
  const snapshot: Record<string, string> = {};
  for (const [key, hash] of Object.entries(value)) if (typeof hash === "string") snapshot[key] = hash;
  return snapshot;
}

/**
 * The stored cloud state; every member missing, empty or of the wrong type takes its default. A
 * device id made up here is kept only by the next write.
 */
export function loadCloudState(): CloudState {
  let stored: unknown;
  try {
    stored = JSON.parse(storage()?.getItem(CLOUD_STATE_KEY) ?? "null");
  } catch {
    stored = null;
  }
  const value = isObject(stored) ? stored : {};
  return {
    server: typeof value.server === "string" && value.server !== "" ? value.server : BUILT_IN_SERVER,
    user: readUser(value.user),
    deviceId: typeof value.deviceId === "string" && value.deviceId !== "" ? value.deviceId : crypto.randomUUID(),
    cursor: typeof value.cursor === "number" && Number.isFinite(value.cursor) ? value.cursor : 0,
    snapshot: readSnapshot(value.snapshot),
  };
}

export function saveCloudState(state: CloudState): void {
  const { server, user, deviceId, cursor, snapshot } = state;
  storage()?.setItem(CLOUD_STATE_KEY, JSON.stringify({ server, user, deviceId, cursor, snapshot }));
}

export function dataOwner(): string | null {
  return storage()?.getItem(DATA_OWNER_KEY) ?? null;
}

export function clearDataOwner(): void {
  storage()?.removeItem(DATA_OWNER_KEY);
}

/**
 * Takes a signed-in user into this device: another user's local data is wiped, data nobody claimed
 * stays and becomes theirs; the cursor and snapshot survive only for the same user on the same
 * server text.
 */
export function adoptUser(user: CloudUser, server: string): void {
  const owner = dataOwner();
  if (owner !== null && owner !== user.id) wipeLocalData();
  storage()?.setItem(DATA_OWNER_KEY, user.id);
  const state = loadCloudState();
  const same = state.user?.id === user.id && state.server === server;
  saveCloudState({
    ...state,
    server,
    user,
    cursor: same ? state.cursor : 0,
    snapshot: same ? state.snapshot : {},
  });
}
