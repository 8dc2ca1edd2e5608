import type { SyncRecord } from "../model/syncRecord";
import {
  type Applied,
  applyRemote,
  pendingChanges,
  RecordCache,
  recordKey,
  snapshotOf,
  type SyncedData,
  type SyncedPart,
  wipedData,
} from "../model/syncRecords";
import type { CloudUser, PullResponse, PushResponse } from "./client";
import type { CloudState } from "./cloudState";
import { CloudError, SessionExpired } from "./errors";
import { logFailure } from "../shell/failures";
import { EditTimes } from "./editTimes";

// The synchronisation controller of the main window: pulls and pushes one at a time, the debounced
// push after local changes, the periodic and hub-driven full syncs, the session status shown to the
// user, and sign-out. Framework-free: the main window hands it a store of the synced data and
// renders what it publishes.

export type SyncStatus = "signed-out" | "connecting" | "syncing" | "synced" | "offline" | "expired";

export const STATUS_TEXT: Record<SyncStatus, string> = {
  "signed-out": "Sin cuenta",
  connecting: "Conectando…",
  syncing: "Sincronizando…",
  synced: "Sincronizado",
  offline: "Sin conexión (los cambios quedan pendientes)",
  expired: "Sesión expirada",
};

export const DEBOUNCE_MS = 800;
export const FULL_SYNC_EVERY_MS = 300_000;
export const PUSH_SLICE = 400;
export const PUSH_ROUNDS = 5;
export const HUB_RETRY_AFTER_CLOSE_MS = 60_000;
export const HUB_RETRY_AFTER_FAILED_START_MS = 30_000;
export const HUB_RECONNECT_DELAYS_MS = [0, 2_000, 5_000, 10_000, 30_000, 60_000];
/**
 * The waits before a new full sync after a failed one, the last repeated: a server that was down or
 * hung is found again within seconds at first, and within a minute however long it stayed away.
 */
export const RETRY_AFTER_FAILURE_MS = [2_000, 4_000, 8_000, 16_000, 32_000, 60_000];

/** What the controller needs of the cloud client. */
export interface SyncClient {
  readonly hubUrl: string;
  hasSession(): Promise<boolean>;
  accessToken(): Promise<string>;
  pull(cursor: number): Promise<PullResponse>;
  push(deviceId: string, items: SyncRecord[]): Promise<PushResponse>;
  logout(): Promise<void>;
  changePassword(currentPassword: string, newPassword: string): Promise<void>;
  deleteAccount(password: string): Promise<void>;
}

/** One connection to the hub, as the SignalR client gives it. */
export interface HubConnection {
  on(method: string, handler: (...args: unknown[]) => void): void;
  onreconnected(handler: () => void): void;
  onclose(handler: () => void): void;
  start(): Promise<void>;
  stop(): Promise<void>;
}

export type HubFactory = (url: string, accessToken: () => Promise<string>) => HubConnection;

/** The synced data as the main window keeps it: read the latest, hand over changed parts. */
export interface SyncedStore {
  get(): SyncedData;
  set(parts: Partial<SyncedData>): void;
}

/** Where the cloud state is written: `CloudStateWriter` in the main window. */
export interface CloudStateWrites {
  /** After a pushed slice, with the snapshot entries set since the last write. */
  write(state: CloudState, agreed: ReadonlyMap<string, string>): void;
  /** The whole state: after a pull, at the end of a push that sent slices, at sign-out. */
  writeWhole(state: CloudState): void;
}

export interface CloudSyncOptions {
  client: SyncClient;
  store: SyncedStore;
  hub: HubFactory;
  /** The stored state; the controller owns it from here on and changes its snapshot in place. */
  cloudState: CloudState;
  stateWriter: CloudStateWrites;
  clearDataOwner(): void;
  now?: () => number;
}

export interface CloudSyncView {
  status: SyncStatus;
  signedIn: boolean;
  user: CloudUser | null;
  lastSync: number | null;
  error: string;
  pending: number;
}

function messageOf(error: unknown): string {
  if (error instanceof Error && error.message) return error.message;
  return String(error);
}

function partsOf(data: SyncedData, changed: readonly SyncedPart[]): Partial<SyncedData> {
  const parts: Partial<SyncedData> = {};
  for (const part of changed) (parts as Record<string, unknown>)[part] = data[part];
  return parts;
}

const SYNCED_PARTS: readonly SyncedPart[] = ["tasks", "settings", "meetingDone", "meetingEvents", "accountConfigs"];

/** Whether two readings of the synced data hold the very same parts. */
const sameParts = (a: SyncedData, b: SyncedData) => SYNCED_PARTS.every((part) => a[part] === b[part]);

const DROPPED = (count: number) => `Se descartaron ${count} registro(s) del servidor que no se pudieron leer.`;
const SET_ASIDE = (count: number) =>
  count === 1
    ? "Un cambio es demasiado grande para la nube y no se subió; los demás sí."
    : `${count} cambios son demasiado grandes para la nube y no se subieron; los demás sí.`;

/** The codes of a push the server refused for the size or depth of one of its records. */
const RECORD_OUT_OF_BOUNDS = new Set(["record_too_large", "record_too_deep"]);

export class CloudSync {
  private view: CloudSyncView;
  private readonly listeners = new Set<() => void>();
  private state: CloudState;
  /** The snapshot entries set since the cloud state was last written. */
  private unwritten = new Map<string, string>();
  private active = false;
  /** Grows whenever the synchronisation stops, so work begun before is dropped when it ends. */
  private epoch = 0;
  private queue: Promise<unknown> = Promise.resolve();
  private debounce: ReturnType<typeof setTimeout> | undefined;
  private interval: ReturnType<typeof setInterval> | undefined;
  /** The full sync that follows a failed one, and how many failed in a row before it. */
  private retry: ReturnType<typeof setTimeout> | undefined;
  private failuresInARow = 0;
  private hubConnection: HubConnection | undefined;
  /** The new hub connection waiting for its time after a close or a failed start. */
  private hubRebuild: ReturnType<typeof setTimeout> | undefined;
  private dropped = 0;
  /**
   * The changes the server refused for their size or depth, by record key, with the hash of the
   * version refused: they are not sent again until they change.
   */
  private readonly setAside = new Map<string, string>();
  /** The records and hashes made from the local items, for every pull and push of this page. */
  private readonly records = new RecordCache();
  /** A full sync in the queue whose pull has not begun. */
  private waitingFullSync: Promise<void> | undefined;
  private readonly now: () => number;
  /** When each pending change was made, sent as its `updatedAt`. */
  private readonly edits = new EditTimes();

  constructor(private readonly options: CloudSyncOptions) {
    this.state = options.cloudState;
    this.now = options.now ?? Date.now;
    this.edits.load(this.state.user ? { user: this.state.user.id, server: this.state.server } : null);
    const user = this.state.user;
    this.view = { status: user ? "connecting" : "signed-out", signedIn: user !== null, user, lastSync: null, error: "", pending: 0 };
  }

  get current(): CloudSyncView {
    return this.view;
  }

  /** Listens to every change of the published view; answers the function that stops listening. */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Publishes the view with the changes laid over it; a view that stays the same tells no one. */
  private publish(changes: Partial<CloudSyncView>): void {
    const next = { ...this.view, ...changes };
    next.signedIn = next.user !== null && next.status !== "signed-out" && next.status !== "expired";
    const members = Object.keys(next) as (keyof CloudSyncView)[];
    if (members.every((member) => next[member] === this.view[member])) return;
    this.view = next;
    for (const listener of [...this.listeners]) listener();
  }

  /**
   * At page load: starts with a stored session (answering once it is found, without waiting for
   * the first sync), or says it expired when its refresh token is gone.
   */
  async begin(): Promise<void> {
    this.interval = setInterval(() => {
      if (this.active) void this.fullSync();
    }, FULL_SYNC_EVERY_MS);
    if (!this.state.user) return;
    let stored = false;
    try {
      stored = await this.options.client.hasSession();
    } catch {
      stored = false;
    }
    if (stored) this.started = this.start();
    else this.publish({ status: "expired", error: "" });
  }

  /** The start that `begin` set going, for whoever wants to wait for its first sync. */
  started: Promise<void> = Promise.resolve();

  private async start(): Promise<void> {
    this.active = true;
    this.publish({ status: "connecting" });
    await this.fullSync();
    if (this.active) this.connectHub();
  }

  /** A full sync when running; otherwise, with a stored user, a new start. */
  async syncNow(): Promise<void> {
    if (this.active) await this.fullSync();
    else if (this.state.user) await this.start();
  }

  /** The local data changed: push it a moment after the last change. */
  dataChanged(): void {
    // The time of the edit is taken now, whether or not a push can follow: it goes with the change
    // however late the change reaches the server.
    if (this.state.user) this.stampedChanges();
    if (!this.active) return;
    clearTimeout(this.debounce);
    const epoch = this.epoch;
    this.debounce = setTimeout(() => {
      this.debounce = undefined;
      void this.settle(epoch, this.enqueue(() => this.push()));
    }, DEBOUNCE_MS);
  }

  /** The browser is online again. */
  online(): void {
    if (this.active) void this.fullSync();
  }

  private enqueue<T>(work: () => Promise<T>): Promise<T> {
    const run = this.queue.then(work);
    this.queue = run.catch(() => {});
    return run;
  }

  /**
   * A full sync. One asked for while another waits in the queue and has not begun its pull joins
   * it: that pull will fetch whatever the second one would (a burst of hub messages, one per slice
   * another device pushed, gives one sync, not one each).
   */
  private fullSync(): Promise<void> {
    // The sync about to run is the retry: its own end sets the next one, if it fails too.
    clearTimeout(this.retry);
    this.retry = undefined;
    if (this.waitingFullSync) return this.waitingFullSync;
    const epoch = this.epoch;
    const work = (async () => {
      await this.enqueue(() => {
        if (this.waitingFullSync === waiting) this.waitingFullSync = undefined;
        return this.pull();
      });
      await this.enqueue(() => this.push());
    })();
    const waiting = this.settle(epoch, work);
    this.waitingFullSync = waiting;
    return waiting;
  }

  /** The status after a sync or push, unless the synchronisation stopped meanwhile. */
  private async settle(epoch: number, work: Promise<void>): Promise<void> {
    try {
      await work;
      if (!this.active || epoch !== this.epoch) return;
      const notes = [this.dropped ? DROPPED(this.dropped) : "", this.setAside.size ? SET_ASIDE(this.setAside.size) : ""];
      this.publish({ status: "synced", error: notes.filter(Boolean).join(" "), lastSync: this.now() });
      this.reached();
    } catch (error) {
      if (epoch !== this.epoch) return;
      this.failed(error);
    }
  }

  private failed(error: unknown): void {
    if (error instanceof SessionExpired) {
      this.stop();
      this.publish({ status: "expired", error: error.message });
    } else {
      this.publish({ status: "offline", error: messageOf(error) });
      this.retryLater();
    }
  }

  /** Sets the full sync that tries again after a failure, each wait longer up to the last. */
  private retryLater(): void {
    if (!this.active) return;
    clearTimeout(this.retry);
    const delay = RETRY_AFTER_FAILURE_MS[Math.min(this.failuresInARow, RETRY_AFTER_FAILURE_MS.length - 1)]!;
    this.failuresInARow += 1;
    this.retry = setTimeout(() => {
      this.retry = undefined;
      if (this.active) void this.fullSync();
    }, delay);
  }

  /**
   * The server answered a whole sync: the waits after a failure start short again, and a hub
   * connection waiting for its time after a close or a failed start is built now.
   */
  private reached(): void {
    this.failuresInARow = 0;
    if (this.hubRebuild === undefined) return;
    clearTimeout(this.hubRebuild);
    this.hubRebuild = undefined;
    this.connectHub();
  }

  private stop(): void {
    this.active = false;
    this.epoch += 1;
    this.waitingFullSync = undefined;
    clearTimeout(this.debounce);
    this.debounce = undefined;
    clearTimeout(this.retry);
    this.retry = undefined;
    this.failuresInARow = 0;
    clearTimeout(this.hubRebuild);
    this.hubRebuild = undefined;
    this.setAside.clear();
    const hub = this.hubConnection;
    this.hubConnection = undefined;
    hub?.stop().catch(logFailure("hub stop"));
  }

  /** Writes what a pushed slice agreed. */
  private saveSlice(): void {
    this.options.stateWriter.write(this.state, this.unwritten);
    this.unwritten = new Map();
  }

  /** Writes the whole state, the journal of the slices before with it. */
  private save(): void {
    this.options.stateWriter.writeWhole(this.state);
    this.unwritten = new Map();
  }

  /** Lays snapshot entries over the snapshot, noting those that differ for the next write. */
  private agree(entries: ReadonlyMap<string, string>): void {
    for (const [key, hash] of entries) {
      if (this.state.snapshot.get(key) === hash) continue;
      this.state.snapshot.set(key, hash);
      this.unwritten.set(key, hash);
    }
    this.edits.agreed(entries);
  }

  private applyRecords(records: readonly SyncRecord[], force: boolean): Applied {
    const applied = applyRemote(this.options.store.get(), this.state.snapshot, records, force, this.records);
    this.dropped += applied.dropped;
    if (applied.changed.length) this.options.store.set(partsOf(applied.data, applied.changed));
    this.agree(applied.agreed);
    return applied;
  }

  private async pull(): Promise<void> {
    if (!this.active) return;
    const epoch = this.epoch;
    this.publish({ status: "syncing" });
    this.dropped = 0;
    const force = this.state.cursor === 0 && this.state.snapshot.size === 0;
    // The pages are handed to the live data together, as one change, which comes to the same as
    // applying them one by one: a record that comes again in a later page replaces the earlier one.
    const received: SyncRecord[] = [];
    let cursor = this.state.cursor;
    const take = () => {
      this.applyRecords(received, force);
      this.state = { ...this.state, cursor };
    };
    try {
      for (;;) {
        const page = await this.options.client.pull(cursor);
        if (epoch !== this.epoch) return;
        if (Array.isArray(page.items)) for (const item of page.items) received.push(item);
        if (typeof page.cursor === "number") cursor = page.cursor;
        if (page.hasMore !== true) break;
      }
    } catch (error) {
      // The pages that came before the failure stay applied, with the cursor they reached.
      if (epoch === this.epoch) take();
      throw error;
    }
    take();
    this.save();
  }

  /** The changes not agreed with the server yet, but those set aside as they are. */
  private pendingNow(): SyncRecord[] {
    const changes = this.stampedChanges();
    return this.setAside.size ? changes.filter((change) => !this.isSetAside(change)) : changes;
  }

  /**
   * Every change not agreed with the server yet, each with the time its version was first seen
   * here as its `updatedAt`; a version seen for the first time is stamped now.
   */
  private stampedChanges(): SyncRecord[] {
    const now = new Date(this.now()).toISOString();
    const changes = pendingChanges(this.options.store.get(), this.state.snapshot, now, this.records);
    const versions = snapshotOf(changes, this.records);
    this.edits.note(versions, now);
    for (const change of changes) {
      const key = recordKey(change.kind, change.id);
      change.updatedAt = this.edits.timeOf(key, versions.get(key)!) ?? now;
    }
    return changes;
  }

  /** Whether the change is the very version the server refused for its size; a new one is not. */
  private isSetAside(change: SyncRecord): boolean {
    const [key, hash] = [...snapshotOf([change], this.records)][0]!;
    const refused = this.setAside.get(key);
    if (refused === undefined) return false;
    if (refused === hash) return true;
    this.setAside.delete(key);
    return false;
  }

  /**
   * Pushes a slice. One refused for the size or depth of a record is sent again in halves, down to
   * that record, which is set aside: the rest goes up. Answers the records of the pushes the
   * server answered, and the refusals in those answers.
   */
  private async pushSplitting(epoch: number, slice: SyncRecord[]): Promise<{ sent: SyncRecord[]; rejected: SyncRecord[] }> {
    try {
      const answer = await this.options.client.push(this.state.deviceId, slice);
      return { sent: slice, rejected: answer.rejected };
    } catch (error) {
      if (!(error instanceof CloudError) || error.status !== 413 || !RECORD_OUT_OF_BOUNDS.has(error.code)) throw error;
      if (slice.length === 1) {
        for (const [key, hash] of snapshotOf(slice, this.records)) this.setAside.set(key, hash);
        return { sent: [], rejected: [] };
      }
      const half = Math.ceil(slice.length / 2);
      const first = await this.pushSplitting(epoch, slice.slice(0, half));
      if (epoch !== this.epoch) return first;
      const second = await this.pushSplitting(epoch, slice.slice(half));
      return { sent: [...first.sent, ...second.sent], rejected: [...first.rejected, ...second.rejected] };
    }
  }

  private async push(): Promise<void> {
    if (!this.active) return;
    const epoch = this.epoch;
    try {
      await this.pushRounds(epoch);
    } catch (error) {
      // What the accepted slices left unsent is what stays pending.
      if (epoch === this.epoch) this.publish({ pending: this.pendingNow().length });
      throw error;
    }
  }

  private async pushRounds(epoch: number): Promise<void> {
    let sliced = false;
    /** The end of the rounds: what stays pending, and the whole state once slices went. */
    const end = (pending: number) => {
      this.publish({ pending });
      if (sliced) this.save();
    };
    for (let round = 0; round < PUSH_ROUNDS; round++) {
      const data = this.options.store.get();
      const changes = this.pendingNow();
      this.publish({ pending: changes.length });
      if (changes.length === 0) return end(0);
      this.publish({ status: "syncing" });
      let progressed = false;
      let refusals = false;
      for (let start = 0; start < changes.length; start += PUSH_SLICE) {
        const answer = await this.pushSplitting(epoch, changes.slice(start, start + PUSH_SLICE));
        if (epoch !== this.epoch) return;
        const refused = new Set(answer.rejected.map((record) => recordKey(record.kind, record.id)));
        const accepted = answer.sent.filter((record) => !refused.has(recordKey(record.kind, record.id)));
        if (accepted.length) progressed = true;
        this.agree(snapshotOf(accepted, this.records));
        if (answer.rejected.length) {
          refusals = true;
          if (this.applyRecords(answer.rejected, true).agreed.size > 0) progressed = true;
        }
        this.saveSlice();
        sliced = true;
      }
      // A round that moved nothing would only repeat itself: what is left stays pending.
      if (!progressed) break;
      // Every change accepted as it was sent, and no edit meanwhile: the snapshot now holds the
      // hash of every local record, and the next round would find nothing.
      if (!refusals && sameParts(this.options.store.get(), data)) return end(0);
    }
    end(this.pendingNow().length);
  }

  /** A new hub connection after the delay, unless a sync that reaches the server builds it first. */
  private rebuildHubLater(delay: number): void {
    clearTimeout(this.hubRebuild);
    this.hubRebuild = setTimeout(() => {
      this.hubRebuild = undefined;
      if (this.active) this.connectHub();
    }, delay);
  }

  private connectHub(): void {
    this.hubConnection?.stop().catch(logFailure("hub stop"));
    const connection = this.options.hub(this.options.client.hubUrl, () => this.options.client.accessToken());
    this.hubConnection = connection;
    const current = () => this.active && this.hubConnection === connection;
    connection.on("changes", (message: unknown) => {
      const { deviceId, cursor } = (message ?? {}) as { deviceId?: unknown; cursor?: unknown };
      if (!current() || deviceId === this.state.deviceId) return;
      if (typeof cursor === "number" && cursor > this.state.cursor) void this.fullSync();
    });
    connection.onreconnected(() => {
      if (current()) void this.fullSync();
    });
    connection.onclose(() => {
      if (current()) this.rebuildHubLater(HUB_RETRY_AFTER_CLOSE_MS);
    });
    connection.start().catch(() => {
      if (current()) this.rebuildHubLater(HUB_RETRY_AFTER_FAILED_START_MS);
    });
  }

  changePassword(currentPassword: string, newPassword: string): Promise<void> {
    return this.options.client.changePassword(currentPassword, newPassword);
  }

  /**
   * Pushes what is left, then signs out. When the push fails with changes still unsent, `confirmLoss`
   * is asked with their number; a "no" keeps the session. Answers whether it signed out.
   */
  async logout(confirmLoss: (unsent: number) => boolean = () => true): Promise<boolean> {
    if (this.active) {
      try {
        await this.enqueue(() => this.push());
      } catch {
        const unsent = this.pendingNow().length;
        if (unsent > 0 && !confirmLoss(unsent)) return false;
      }
    }
    await this.signOut(true);
    return true;
  }

  async deleteAccount(password: string): Promise<void> {
    await this.options.client.deleteAccount(password);
    await this.signOut(false);
  }

  private async signOut(tellServer: boolean): Promise<void> {
    this.stop();
    if (tellServer) await this.options.client.logout().catch(logFailure("logout"));
    this.options.store.set(wipedData(this.options.store.get()));
    this.options.clearDataOwner();
    this.edits.clear();
    this.state = { ...this.state, user: null, cursor: 0, snapshot: new Map() };
    this.save();
    this.publish({ user: null, status: "signed-out", error: "", pending: 0 });
  }

  /** The end of the page: nothing runs any more. */
  dispose(): void {
    this.stop();
    clearInterval(this.interval);
    this.listeners.clear();
  }
}
