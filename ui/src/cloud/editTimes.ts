import { isObject } from "../model/taskRecord";
import { storage } from "./cloudState";

// When each change not yet agreed with the server was made: the time the record first took the
// version it holds now. A push sends that time as the record's `updatedAt`, so that the server's
// version check weighs the edits of two devices by when their users made them, not by when each
// device got round to pushing (a device that edits offline and pushes later is not taken as the
// newer). The times are kept in local storage beside the cloud state, for the session's user and
// server only, and hold only the records still pending, so they stay small.

export const CLOUD_EDITS_KEY = "quorvel.cloud-edits";

/** Whose edits the stored times are: the signed-in user's id on the session's server. */
export interface EditOwner {
  user: string;
  server: string;
}

/** The records pending now: each one's key and the hash of the version it holds. */
export type PendingVersions = ReadonlyMap<string, string>;

interface Stamp {
  hash: string;
  at: string;
}

function readStamps(text: string | null, owner: EditOwner): Map<string, Stamp> {
  const stamps = new Map<string, Stamp>();
  if (text === null) return stamps;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return stamps;
  }
  if (!isObject(value) || value.user !== owner.user || value.server !== owner.server || !isObject(value.at)) return stamps;
  for (const [key, stamp] of Object.entries(value.at)) {
    if (Array.isArray(stamp) && typeof stamp[0] === "string" && typeof stamp[1] === "string" && Number.isFinite(Date.parse(stamp[1]))) {
      stamps.set(key, { hash: stamp[0], at: stamp[1] });
    }
  }
  return stamps;
}

export class EditTimes {
  private stamps = new Map<string, Stamp>();
  private owner: EditOwner | null = null;

  /** Takes the stored times of the owner's edits; none for no owner (signed out). */
  load(owner: EditOwner | null): void {
    this.owner = owner;
    this.stamps = owner ? readStamps(storage()?.getItem(CLOUD_EDITS_KEY) ?? null, owner) : new Map();
  }

  /**
   * Notes the pending versions: a record whose version is new since the last note is stamped
   * `now`; one that kept its version keeps its time; records no longer pending are forgotten.
   * Writes the times when they changed.
   */
  note(pending: PendingVersions, now: string): void {
    let changed = false;
    for (const key of this.stamps.keys()) {
      if (!pending.has(key)) {
        this.stamps.delete(key);
        changed = true;
      }
    }
    for (const [key, hash] of pending) {
      if (this.stamps.get(key)?.hash === hash) continue;
      this.stamps.set(key, { hash, at: now });
      changed = true;
    }
    if (changed) this.write();
  }

  /** Forgets the times of the versions the server agreed to (by key, the hash agreed). */
  agreed(entries: ReadonlyMap<string, string>): void {
    let changed = false;
    for (const [key, hash] of entries) {
      if (this.stamps.get(key)?.hash !== hash) continue;
      this.stamps.delete(key);
      changed = true;
    }
    if (changed) this.write();
  }

  /** The time the record took the version of that hash; undefined when it was never noted. */
  timeOf(key: string, hash: string): string | undefined {
    const stamp = this.stamps.get(key);
    return stamp?.hash === hash ? stamp.at : undefined;
  }

  /** Forgets every time, stored ones too (a sign-out). */
  clear(): void {
    this.owner = null;
    this.stamps = new Map();
    storage()?.removeItem(CLOUD_EDITS_KEY);
  }

  private write(): void {
    const target = storage();
    if (!target || !this.owner) return;
    if (this.stamps.size === 0) {
      target.removeItem(CLOUD_EDITS_KEY);
      return;
    }
    const at: Record<string, [string, string]> = {};
    for (const [key, stamp] of this.stamps) at[key] = [stamp.hash, stamp.at];
    try {
      target.setItem(CLOUD_EDITS_KEY, JSON.stringify({ ...this.owner, at }));
    } catch {
      // Past the storage's quota the times live in memory until the pending records are pushed:
      // the push still sends each record's edit time while this page stays open.
    }
  }
}
