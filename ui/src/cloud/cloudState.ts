import { wipeLocalData } from "../model/stores";
import { isObject } from "../model/taskRecord";
import type { CloudUser } from "./client";
import { journalHead, journalLine, journalWrites } from "./cloudJournal";
import { BUILT_IN_SERVER } from "./server";

// The cloud session record that every window shares through local storage, with the journal of
// what the synchronisation agreed since the record was last written whole, and the data owner: the
// id of the user whose data the local stores hold.

export const CLOUD_STATE_KEY = "quorvel.cloud";
export const CLOUD_JOURNAL_KEY = "quorvel.cloud-journal";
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
  snapshot: Map<string, string>;
}

/** The shared local storage, or none where the page may not use it. */
export function storage(): Storage | undefined {
  try {
    return globalThis.localStorage ?? undefined;
  } catch {
    return undefined;
  }
}


function readUser(value: unknown): CloudUser | null {
  if (!isObject(value) || typeof value.id !== "string" || value.id === "") return null;
  return {
    id: value.id,
    email: typeof value.email === "string" ? value.email : "",
    displayName: typeof value.displayName === "string" ? value.displayName : "",
  };
}

/** Lays the text-valued members of a stored snapshot object over `snapshot`. */
function readSnapshot(value: unknown, snapshot: Map<string, string>): void {
  if (!isObject(value)) return;
  for (const [key, hash] of Object.entries(value)) if (typeof hash === "string") snapshot.set(key, hash);
}

const readCursor = (value: unknown): number | undefined => (typeof value === "number" && Number.isFinite(value) ? value : undefined);

/**
 * The stored cloud state; every member missing, empty or of the wrong type takes its default. The
 * journal's writes are laid over the cursor and snapshot when it follows the stored state, of the
 * same user and server; a signed-out state takes none. A device id made up here is kept only by
 * the next write.
 */
export function loadCloudState(): CloudState {
  const text = storage()?.getItem(CLOUD_STATE_KEY) ?? null;
  let stored: unknown;
  try {
    stored = JSON.parse(text ?? "null");
  } catch {
    stored = null;
  }
  const value = isObject(stored) ? stored : {};
  const state: CloudState = {
    server: typeof value.server === "string" && value.server !== "" ? value.server : BUILT_IN_SERVER,
    user: readUser(value.user),
    deviceId: typeof value.deviceId === "string" && value.deviceId !== "" ? value.deviceId : crypto.randomUUID(),
    cursor: readCursor(value.cursor) ?? 0,
    snapshot: new Map(),
  };
  readSnapshot(value.snapshot, state.snapshot);
  if (text !== null) {
    for (const write of journalWrites(storage()?.getItem(CLOUD_JOURNAL_KEY) ?? "", text, state)) {
      state.cursor = readCursor(write.cursor) ?? state.cursor;
      readSnapshot(write.snapshot, state.snapshot);
    }
  }
  return state;
}

/** The whole record's text, members in their fixed order. */
function wholeText(state: CloudState): string {
  const { server, user, deviceId, cursor, snapshot } = state;
  return JSON.stringify({ server, user, deviceId, cursor, snapshot: Object.fromEntries(snapshot) });
}

/** Writes the whole state and drops the journal, which followed the state written before. */
export function saveCloudState(state: CloudState): void {
  storeWhole(state);
}

/** Writes the whole state, as `saveCloudState` does; answers its text, none without a storage. */
function storeWhole(state: CloudState): string | undefined {
  const target = storage();
  if (!target) return undefined;
  const text = wholeText(state);
  target.setItem(CLOUD_STATE_KEY, text);
  target.removeItem(CLOUD_JOURNAL_KEY);
  return text;
}

/** The journal stays under the snapshot's size divided by this, in entries; past that the state is written whole. */
const JOURNAL_SHARE = 2;

/** What the lines of a journal take as given: the user, server and device of the whole state. */
const ownerOf = (state: CloudState) => JSON.stringify([state.user?.id ?? null, state.server, state.deviceId]);

/**
 * The writes of the main window's synchronisation. After a pushed slice only what was agreed since
 * the last write is appended to the journal, while the journal stays under half the snapshot;
 * past that, and at the first write of the page, the whole state is written instead. A journal so
 * only ever follows a whole state that this page wrote, and a write that fails leaves the stored
 * state and journal as they were.
 */
export class CloudStateWriter {
  /** The whole text last written, and the journal stored after it ("" for none yet). */
  private written: { whole: string; owner: string; journal: string; entries: number } | undefined;

  /** Writes the state after a pushed slice, given the snapshot entries set since the last write. */
  write(state: CloudState, agreed: ReadonlyMap<string, string>): void {
    const written = this.written;
    const entries = (written?.entries ?? 0) + agreed.size;
    if (!written || written.owner !== ownerOf(state) || entries * JOURNAL_SHARE > state.snapshot.size) {
      this.writeWhole(state);
      return;
    }
    const journal = (written.journal || journalHead(written.whole, state)) + journalLine(state.cursor, agreed);
    storage()?.setItem(CLOUD_JOURNAL_KEY, journal);
    this.written = { ...written, journal, entries };
  }

  /** Writes the whole state (after a pull, at the end of a push, at sign-out); the journal goes. */
  writeWhole(state: CloudState): void {
    const whole = storeWhole(state);
    this.written = whole === undefined ? undefined : { whole, owner: ownerOf(state), journal: "", entries: 0 };
  }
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
    snapshot: same ? state.snapshot : new Map(),
  });
}
