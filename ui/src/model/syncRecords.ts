import { normalizeTask } from "./items";
import { categoriesRecord, eventRecord, taskRecord, taskText } from "./taskRecord";
import type { CloudEvent, MailAccount, MailAccountConfig, TaskItem, UserSettings } from "./records";
import { defaultSettings, sharedSettingKeys } from "./settings";
import { isSyncedAccountConfig, isSyncedEvent, isSyncedSettings, isSyncedTask } from "./syncChecks";
import { recordHash, textHash } from "./syncHash";
import type { SyncRecord } from "./syncRecord";

// The user's data seen as sync records (a kind, an id and a JSON value), compared with the snapshot
// of hashes last agreed with the server, and the pure operations the synchronisation runs on them.
// Nothing here sends a request, touches storage or keeps state.

/** The local data that the synchronisation keeps the same on every device. */
export interface SyncedData {
  tasks: readonly TaskItem[];
  settings: UserSettings;
  meetingDone: readonly string[];
  meetingEvents: readonly CloudEvent[];
  accountConfigs: readonly MailAccountConfig[];
}

export type SyncedPart = keyof SyncedData;

/**
 * The synced data emptied for a change of owner (a sign-out, another user's sign-in): no items,
 * marks, events or account settings; the settings keep every member but the shared ones, which
 * go back to their defaults.
 */
export function wipedData(data: SyncedData): SyncedData {
  const defaults = defaultSettings();
  const settings: Record<string, unknown> = { ...data.settings };
  for (const key of sharedSettingKeys) settings[key] = defaults[key];
  return { tasks: [], settings: settings as unknown as UserSettings, meetingDone: [], meetingEvents: [], accountConfigs: [] };
}

/** Record key → hash of the version last agreed with the server; "" for a record known to be deleted. */
export type Snapshot = ReadonlyMap<string, string>;

export interface LocalRecord {
  kind: string;
  id: string;
  data: unknown;
}

const EVENT_KEY_LIMIT = 190;

export function recordKey(kind: string, id: string): string {
  return `${kind}:${id}`;
}

/** A key split back at its first ":" (kinds hold no colon; ids may). */
export function splitKey(key: string): { kind: string; id: string } {
  const at = key.indexOf(":");
  return at < 0 ? { kind: key, id: "" } : { kind: key.slice(0, at), id: key.slice(at + 1) };
}

/** The key of a meeting event: uid "|" recurrenceId, or "h:" and its hash when over 190 units. */
export function eventKey(event: Pick<CloudEvent, "uid"> & { recurrenceId?: string | null }): string {
  const text = `${event.uid}|${event.recurrenceId ?? ""}`;
  return text.length > EVENT_KEY_LIMIT ? `h:${recordHash(text)}` : text;
}

/** The key of a mail account or its config: the e-mail without surrounding blanks, in lower case. */
export function accountKey(account: { email: string }): string {
  return account.email.trim().toLowerCase();
}

/**
 * A hash of a list that depends neither on the order of its elements nor on that of their members:
 * each element counts as the record data made of it.
 */
export function fingerprint<T>(list: readonly T[], key: (element: T) => string, data: (element: T) => unknown): string {
  return recordHash(list.map((element) => key(element) + recordHash(data(element))).sort());
}

function sharedSettings(settings: UserSettings): Record<string, unknown> {
  const shared: Record<string, unknown> = {};
  for (const key of sharedSettingKeys) shared[key] = key === "categories" ? categoriesRecord(settings[key]) : settings[key];
  return shared;
}

function configData(config: MailAccountConfig): MailAccountConfig {
  const { email, host, port, username, category } = config;
  return { email, host, port, username, category };
}

/** A local record made from an item object, with its key and the hash of its data. */
interface MadeRecord {
  key: string;
  record: LocalRecord;
  hash: string;
}

/**
 * The record, key and hash made from each item object (a task, a meeting event, an account config),
 * kept for as long as the object lives. Items are never changed in place, so an object seen before
 * gives the same record: with thousands of tasks, finding what changed costs a look-up per task.
 */
export class RecordCache {
  private readonly made = new WeakMap<object, MadeRecord>();
  /** The hash of each record data object made here, for the records pushed as they were made. */
  private readonly hashes = new WeakMap<object, string>();

  /**
   * The record of the kind and id that `make` makes of `source`; `text`, when given, answers the
   * compact JSON text of the data just made, from a cache of its own.
   */
  of<T>(source: object, kind: string, id: string, make: () => T, text?: (data: T) => string): MadeRecord {
    let entry = this.made.get(source);
    if (entry === undefined) {
      const data = make();
      entry = { key: recordKey(kind, id), record: { kind, id, data }, hash: text ? textHash(text(data)) : recordHash(data) };
      this.made.set(source, entry);
      if (typeof data === "object" && data !== null) this.hashes.set(data, entry.hash);
    }
    return entry;
  }

  /** The hash of a record's data, known when the data is one made here. */
  hashOf(data: unknown): string {
    return (typeof data === "object" && data !== null ? this.hashes.get(data) : undefined) ?? recordHash(data);
  }
}

/** The local records by key, and the hash of each key's record ("" for none), made once when asked. */
interface LocalRecords {
  records: Map<string, LocalRecord>;
  hashOf(key: string): string;
}

function localRecords(data: SyncedData, cache: RecordCache | undefined): LocalRecords {
  const records = new Map<string, LocalRecord>();
  const hashes = new Map<string, string>();
  const add = (kind: string, id: string, value: unknown, hash?: string) => {
    const key = recordKey(kind, id);
    records.set(key, { kind, id, data: value });
    if (hash === undefined) hashes.delete(key);
    else hashes.set(key, hash);
  };
  const addMade = <T>(kind: string, id: string, source: object, make: () => T, text?: (data: T) => string) => {
    if (!cache) return add(kind, id, make());
    const made = cache.of(source, kind, id, make, text);
    records.set(made.key, made.record);
    hashes.set(made.key, made.hash);
  };
  // Tasks in their stored member order, so that equal tasks always give equal texts and hashes; the
  // text is the one the task store writes, made once per task.
  for (const task of data.tasks) if (task.source !== "outlook") addMade("task", task.id, task, () => taskRecord(task), (record) => taskText(task, record));
  add("settings", "shared", sharedSettings(data.settings));
  for (const mark of data.meetingDone) add("meeting-done", mark, true);
  // Events too in their fixed member order, whatever order the server or the back end gave them in.
  for (const event of data.meetingEvents) addMade("meeting-event", eventKey(event), event, () => eventRecord(event));
  for (const config of data.accountConfigs) addMade("mail-account", accountKey(config), config, () => configData(config));
  return {
    records,
    hashOf(key) {
      let hash = hashes.get(key);
      if (hash === undefined) {
        const record = records.get(key);
        hash = record ? recordHash(record.data) : "";
        hashes.set(key, hash);
      }
      return hash;
    },
  };
}

/** Every record of the local data by key, in the order of the kinds; a repeated key keeps its first place. */
export function syncRecords(data: SyncedData): Map<string, LocalRecord> {
  return localRecords(data, undefined).records;
}

/** Whether this device holds a change of the record that the server has not agreed to yet. */
export function isLocallyChanged(data: SyncedData, snapshot: Snapshot, kind: string, id: string): boolean {
  const key = recordKey(kind, id);
  return (snapshot.get(key) ?? "") !== localRecords(data, undefined).hashOf(key);
}

/**
 * The changes to push: changed and new records in order, then the records gone from here. The
 * cache, when given, keeps what it made for the next call.
 */
export function pendingChanges(data: SyncedData, snapshot: Snapshot, now: string, cache?: RecordCache): SyncRecord[] {
  const local = localRecords(data, cache);
  const changes: SyncRecord[] = [];
  for (const [key, record] of local.records) {
    if (snapshot.get(key) !== local.hashOf(key)) changes.push({ ...record, deleted: false, updatedAt: now });
  }
  for (const [key, hash] of snapshot) {
    if (hash !== "" && !local.records.has(key)) changes.push({ ...splitKey(key), data: null, deleted: true, updatedAt: now });
  }
  return changes;
}

/** The snapshot entries of records as they are sent: the hash of each one's data, "" for a deletion. */
export function snapshotOf(records: readonly SyncRecord[], cache?: RecordCache): Map<string, string> {
  const entries = new Map<string, string>();
  for (const record of records) {
    entries.set(recordKey(record.kind, record.id), record.deleted ? "" : cache ? cache.hashOf(record.data) : recordHash(record.data));
  }
  return entries;
}

export interface Applied {
  data: SyncedData;
  /** The snapshot entry of every record applied: the hash of the local record it left ("" for none). */
  agreed: Map<string, string>;
  /** The parts of the data that changed, for their setters. */
  changed: SyncedPart[];
  /** Records dropped because their data is not of their kind's form. */
  dropped: number;
}

/** Removals and appends over a keyed list, in the order they were asked for. */
class KeyedList<T> {
  private readonly removed = new Set<string>();
  private readonly appended = new Map<string, T>();
  constructor(
    private readonly original: readonly T[],
    private readonly key: (element: T) => string,
  ) {}
  replace(key: string, element: T | undefined): void {
    this.removed.add(key);
    this.appended.delete(key);
    if (element !== undefined) this.appended.set(key, element);
  }
  result(): T[] {
    return [...this.original.filter((element) => !this.removed.has(this.key(element))), ...this.appended.values()];
  }
}

/** How many elements of a list have each key, counted when first asked. */
function keyCounts<T>(list: readonly T[], keyOf: (element: T) => string): (key: string) => number {
  let counts: Map<string, number> | undefined;
  return (key) => {
    if (!counts) {
      counts = new Map();
      for (const element of list) counts.set(keyOf(element), (counts.get(keyOf(element)) ?? 0) + 1);
    }
    return counts.get(key) ?? 0;
  };
}

/**
 * Applies records from the server. Unless forced, a record that this device changed and has not
 * pushed yet is skipped: the local change wins and goes with the next push. Every touched key's
 * snapshot entry takes the hash of the resulting local record. A record that would leave the
 * device's data as it is (such as this device's own pushes, which its next pull brings back) only
 * sets its snapshot entry: the item keeps its object and its place, and no part changes.
 */
export function applyRemote(data: SyncedData, snapshot: Snapshot, records: readonly SyncRecord[], force: boolean, cache?: RecordCache): Applied {
  if (records.length === 0) return { data, agreed: new Map(), changed: [], dropped: 0 };
  const before = localRecords(data, cache);
  const tasks = new KeyedList(data.tasks, (task) => task.id);
  const events = new KeyedList(data.meetingEvents, eventKey);
  const configs = new KeyedList(data.accountConfigs, accountKey);
  const marks = new Set(data.meetingDone);
  let settings = data.settings;
  const touched = new Set<string>();
  const changed = new Set<SyncedPart>();
  let dropped = 0;
  const taskCount = keyCounts(data.tasks, (task) => task.id);
  const eventCount = keyCounts(data.meetingEvents, eventKey);
  const configCount = keyCounts(data.accountConfigs, accountKey);
  /** Whether the key's one local record (or none) already has the hash of what the record would leave. */
  const asHeld = (key: string, count: number, hash: string) => !touched.has(key) && count <= 1 && before.hashOf(key) === hash;
  const resultHash = (result: unknown) => (result === undefined ? "" : recordHash(result));
  // A task taken in keeps the record and hash made of it, for the records made after this apply.
  const taskHash = (task: TaskItem) =>
    cache ? cache.of(task, "task", task.id, () => taskRecord(task), (record) => taskText(task, record)).hash : recordHash(taskRecord(task));

  for (const record of records) {
    const key = recordKey(record.kind, record.id);
    if (!force && (snapshot.get(key) ?? "") !== before.hashOf(key)) continue;
    const value = record.deleted ? null : record.data;
    const live = value !== null && value !== undefined;
    switch (record.kind) {
      case "task": {
        const task = live ? { ...(value as object), id: record.id } : undefined;
        if (task && !isSyncedTask(task)) {
          dropped += 1;
          continue;
        }
        // Data that is the very text of the local record (this device's own push, pulled back)
        // needs no reading: the record leaves the task as it is.
        if (live && before.records.has(key) && asHeld(key, taskCount(record.id), recordHash(value))) break;
        const normal = task && normalizeTask(task as Partial<TaskItem>);
        if (asHeld(key, taskCount(record.id), normal ? taskHash(normal) : "")) break;
        tasks.replace(record.id, normal);
        changed.add("tasks");
        break;
      }
      case "settings": {
        if (record.id !== "shared" || !live) continue;
        if (!isSyncedSettings(value)) {
          dropped += 1;
          continue;
        }
        const next: Record<string, unknown> = { ...settings };
        for (const member of sharedSettingKeys) {
          if ((value as Record<string, unknown>)[member] !== undefined) next[member] = (value as Record<string, unknown>)[member];
        }
        if (asHeld(key, 1, recordHash(sharedSettings(next as unknown as UserSettings)))) break;
        settings = next as unknown as UserSettings;
        changed.add("settings");
        break;
      }
      case "meeting-event":
        if (live && !isSyncedEvent(value)) {
          dropped += 1;
          continue;
        }
        if (asHeld(key, eventCount(record.id), resultHash(live ? eventRecord(value as CloudEvent) : undefined))) break;
        events.replace(record.id, live ? (value as CloudEvent) : undefined);
        changed.add("meetingEvents");
        break;
      case "mail-account":
        if (live && !isSyncedAccountConfig(value)) {
          dropped += 1;
          continue;
        }
        if (asHeld(key, configCount(record.id), resultHash(live ? configData(value as MailAccountConfig) : undefined))) break;
        configs.replace(record.id, live ? (value as MailAccountConfig) : undefined);
        changed.add("accountConfigs");
        break;
      case "meeting-done":
        if (record.deleted !== marks.has(record.id)) break;
        if (record.deleted) marks.delete(record.id);
        else marks.add(record.id);
        changed.add("meetingDone");
        break;
      default:
        continue;
    }
    touched.add(key);
  }

  if (touched.size === 0) return { data, agreed: new Map(), changed: [], dropped };
  const next: SyncedData =
    changed.size === 0
      ? data
      : {
          tasks: changed.has("tasks") ? tasks.result() : data.tasks,
          settings,
          meetingDone: changed.has("meetingDone") ? [...marks] : data.meetingDone,
          meetingEvents: changed.has("meetingEvents") ? events.result() : data.meetingEvents,
          accountConfigs: changed.has("accountConfigs") ? configs.result() : data.accountConfigs,
        };
  const after = next === data ? before : localRecords(next, cache);
  const agreed = new Map<string, string>();
  for (const key of touched) agreed.set(key, after.hashOf(key));
  return { data: next, agreed, changed: [...changed], dropped };
}

/**
 * The local events with the back end's exported ones laid over them by event key. The very same
 * local list comes back when nothing differs but the order of the events or of their members.
 */
export function mergeMeetingEvents(local: readonly CloudEvent[], exported: readonly CloudEvent[]): readonly CloudEvent[] {
  const exportedKeys = new Set(exported.map(eventKey));
  const merged = [...local.filter((event) => !exportedKeys.has(eventKey(event))), ...exported];
  const same = merged.length === local.length && fingerprint(merged, eventKey, eventRecord) === fingerprint(local, eventKey, eventRecord);
  return same ? local : merged;
}

/**
 * The local configs without the removed e-mails, with the back end's accounts set over them by
 * account key (in place, or appended). The very same local list comes back when nothing differs
 * but the order.
 */
export function mergeAccountConfigs(
  local: readonly MailAccountConfig[],
  accounts: readonly MailAccount[],
  removed: readonly string[] = [],
): readonly MailAccountConfig[] {
  const gone = new Set(removed.map((email) => email.trim().toLowerCase()));
  const byKey = new Map<string, MailAccountConfig>();
  for (const config of local) {
    const key = accountKey(config);
    if (!gone.has(key)) byKey.set(key, config);
  }
  for (const account of accounts) {
    if (account.email.trim() === "") continue;
    const { host, port, username, category } = account;
    byKey.set(accountKey(account), { email: account.email.trim(), host, port, username, category });
  }
  const merged = [...byKey.values()];
  const same = merged.length === local.length && fingerprint(merged, accountKey, configData) === fingerprint(local, accountKey, configData);
  return same ? local : merged;
}
