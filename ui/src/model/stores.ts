import type { CloudEvent, MailAccountConfig, TaskItem, UserSettings } from "./records";
import { defaultSettings } from "./settings";
import { wipedData, type SyncedData, type SyncedPart } from "./syncRecords";
import { readOverflow, removeOverflow, writeOverflow } from "./overflowStore";
import { parseTask, settingsRecord, taskText } from "./taskRecord";

// The client stores in the local storage that all windows share. A stored value that cannot be
// read is never silently replaced: before a save overwrites it, its text is copied aside under the
// same key with UNREADABLE_SUFFIX. A task list too large for the local storage is kept in IndexedDB
// (overflowStore.ts) with a mark in its place, and read from there by `loadTasksWhole`.

export const TASKS_KEY = "quorvel.tasks";
export const SETTINGS_KEY = "quorvel.settings";
export const MEETING_DONE_KEY = "quorvel.outlook-done";
export const MEETING_EVENTS_KEY = "quorvel.meeting-events";
export const ACCOUNT_CONFIGS_KEY = "quorvel.mail-account-configs";
export const UNREADABLE_SUFFIX = ".unreadable";

/** Days a meeting-done mark is kept after its day. */
const MEETING_DONE_DAYS = 30;

/** Marker of a stored value that cannot be read. */
const UNREADABLE = Symbol("unreadable");
type Reading<T> = T | typeof UNREADABLE;

interface Store<T> {
  key: string;
  empty: () => T;
  /** Reads a parsed value, or says it cannot be read. */
  read: (value: unknown) => Reading<T>;
}

function storage(): Storage | undefined {
  try {
    return globalThis.localStorage ?? undefined;
  } catch {
    return undefined;
  }
}

function rawValue(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The stored value; `undefined` when there is none, UNREADABLE when it cannot be read. */
function interpret<T>(store: Store<T>, raw: string | null): Reading<T> | undefined {
  if (raw === null || raw === "") return undefined;
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    return UNREADABLE;
  }
  try {
    return store.read(parsed);
  } catch {
    return UNREADABLE;
  }
}

function load<T>(store: Store<T>): T {
  const raw = rawValue(store.key);
  const value = interpret(store, raw);
  if (value === undefined || value === UNREADABLE) return store.empty();
  readable.set(store.key, raw!);
  return value;
}

/**
 * The text this page last wrote or read fine under each key: a stored value equal to it is known to
 * be readable, so a save need not read it again (with thousands of tasks that reading costs more
 * than the write).
 */
const readable = new Map<string, string>();

/**
 * Writes the whole value as compact JSON. An unreadable stored value is first copied aside; when
 * that copy cannot be written, nothing is overwritten. Answers whether the value was written.
 */
function save<T>(store: Store<T>, value: T): boolean {
  return saveText(store, JSON.stringify(value));
}

/** Whether the stored text is a value that cannot be read, which a save must copy aside first. */
function holdsUnreadable<T>(store: Store<T>, raw: string | null): raw is string {
  return raw !== null && raw !== readable.get(store.key) && !isOverflowMark(raw) && interpret(store, raw) === UNREADABLE;
}

/** Writes the JSON text of a value of the store, as `save` does. */
function saveText<T>(store: Store<T>, text: string): boolean {
  const target = storage();
  if (!target) return false;
  try {
    const raw = target.getItem(store.key);
    if (holdsUnreadable(store, raw)) {
      target.setItem(store.key + UNREADABLE_SUFFIX, raw);
    }
    target.setItem(store.key, text);
    readable.set(store.key, text);
    return true;
  } catch {
    return false;
  }
}

function listOf<T>(readElement: (element: unknown) => Reading<T>) {
  return (value: unknown): Reading<T[]> => {
    if (!Array.isArray(value)) return UNREADABLE;
    const list: T[] = [];
    for (const element of value) {
      const read = readElement(element);
      if (read === UNREADABLE) return UNREADABLE;
      list.push(read);
    }
    return list;
  };
}

const tasksStore: Store<TaskItem[]> = {
  key: TASKS_KEY,
  empty: () => [],
  read: listOf((element) => parseTask(element) ?? UNREADABLE),
};

const settingsStore: Store<UserSettings> = {
  key: SETTINGS_KEY,
  empty: defaultSettings,
  read: (value) => {
    if (!isRecord(value)) return UNREADABLE;
    const settings: Record<string, unknown> = { ...defaultSettings() };
    // A stored null never replaces a default: the back end refuses null members.
    for (const [key, member] of Object.entries(value)) if (member !== null) settings[key] = member;
    return settings as unknown as UserSettings;
  },
};

const meetingDoneStore: Store<string[]> = {
  key: MEETING_DONE_KEY,
  empty: () => [],
  read: listOf((element) => (typeof element === "string" ? element : UNREADABLE)),
};

const meetingEventsStore: Store<CloudEvent[]> = {
  key: MEETING_EVENTS_KEY,
  empty: () => [],
  read: (value) => (Array.isArray(value) ? (value as CloudEvent[]) : UNREADABLE),
};

const accountConfigsStore: Store<MailAccountConfig[]> = {
  key: ACCOUNT_CONFIGS_KEY,
  empty: () => [],
  read: (value) => (Array.isArray(value) ? (value as MailAccountConfig[]) : UNREADABLE),
};

/** The start of the mark that stands in the local storage for a task list kept in IndexedDB. */
const OVERFLOW_MARK = '{"storedIn":"indexeddb"';

function isOverflowMark(raw: string | null): boolean {
  return raw !== null && raw.startsWith(OVERFLOW_MARK);
}

/** Whether the task list is kept in IndexedDB: then only `loadTasksWhole` reads it. */
export const tasksOverflowed = (): boolean => isOverflowMark(rawValue(TASKS_KEY));

/** The mark of a task list kept in IndexedDB, which changes with each write of it; null for none. */
export function tasksMark(): string | null {
  const raw = rawValue(TASKS_KEY);
  return isOverflowMark(raw) ? raw : null;
}

/** The stored tasks as the local storage holds them; none while the list is kept in IndexedDB. */
export const loadTasks = (): TaskItem[] => (tasksOverflowed() ? [] : load(tasksStore));

/**
 * The stored tasks wherever they are kept. A list in IndexedDB that cannot be read is copied
 * aside there, as an unreadable value in the local storage is, and reads as none. Fails when
 * IndexedDB cannot be read at all: the caller must not take the list for empty then.
 */
export async function loadTasksWhole(): Promise<TaskItem[]> {
  if (!tasksOverflowed()) return loadTasks();
  const text = (await readOverflow(TASKS_KEY)) ?? null;
  const value = interpret(tasksStore, text);
  if (value === undefined) return [];
  if (value === UNREADABLE) {
    await writeOverflow(TASKS_KEY + UNREADABLE_SUFFIX, text!);
    return [];
  }
  return value;
}

/**
 * Writes the task list: into the local storage while it fits there, else into IndexedDB with the
 * mark in its place (a new mark for each write, so that other windows see the change); a list that
 * fits again goes back to the local storage and leaves IndexedDB. The list's text is made of each
 * task's own text, which is made once per task object: a change of one task among thousands costs
 * one task's text and the joining. Answers whether it was written, at once or once IndexedDB is done.
 */
export function saveTasks(tasks: readonly TaskItem[]): boolean | Promise<boolean> {
  const text = `[${tasks.map((task) => taskText(task)).join(",")}]`;
  const wasOverflowed = tasksOverflowed();
  if (saveText(tasksStore, text)) {
    return wasOverflowed ? removeOverflow(TASKS_KEY).then(() => true, () => true) : true;
  }
  // Only a list that had no room goes to IndexedDB: a stored value that cannot be read and could not
  // be copied aside stays where it is.
  if (holdsUnreadable(tasksStore, rawValue(TASKS_KEY))) return false;
  return writeOverflow(TASKS_KEY, text).then(
    () => {
      const target = storage();
      if (!target) return false;
      try {
        target.setItem(TASKS_KEY, `${OVERFLOW_MARK},"stamp":"${Date.now()}-${Math.random().toString(36).slice(2)}"}`);
      } catch {
        return false;
      }
      readable.delete(TASKS_KEY);
      return true;
    },
    () => false,
  );
}

export const loadSettings = (): UserSettings => load(settingsStore);
export const saveSettings = (settings: UserSettings): boolean => save(settingsStore, settingsRecord(settings));

/** The first day whose meeting-done marks are kept: 30 local days back, as its UTC date. */
export function meetingDoneCutoff(now: Date): string {
  const cutoff = new Date(now);
  cutoff.setDate(cutoff.getDate() - MEETING_DONE_DAYS);
  return cutoff.toISOString().slice(0, 10);
}

/** The stored marks, without those of days before the cut-off. */
export function loadMeetingDone(now: Date = new Date()): string[] {
  const cutoff = meetingDoneCutoff(now);
  return load(meetingDoneStore).filter((mark) => mark.slice(mark.lastIndexOf(":") + 1) >= cutoff);
}
export const saveMeetingDone = (marks: readonly string[]): boolean => save(meetingDoneStore, [...marks]);

export const loadMeetingEvents = (): CloudEvent[] => load(meetingEventsStore);
export const saveMeetingEvents = (events: readonly CloudEvent[]): boolean =>
  save(meetingEventsStore, [...events]);

export const loadAccountConfigs = (): MailAccountConfig[] => load(accountConfigsStore);
export const saveAccountConfigs = (configs: readonly MailAccountConfig[]): boolean =>
  save(accountConfigsStore, [...configs]);

/** The store of each part of the synced data. */
const syncedStores: { [Part in SyncedPart]: Store<SyncedData[Part]> } = {
  tasks: tasksStore,
  settings: settingsStore,
  meetingDone: meetingDoneStore,
  meetingEvents: meetingEventsStore,
  accountConfigs: accountConfigsStore,
};

/**
 * Writes the stores as `wipedData` leaves them, for a change of owner. The copies of unreadable
 * values belong to that owner and go too. The settings are wiped as stored, so every member that
 * is not shared stays as it was written; settings that cannot be read are removed.
 */
export function wipeLocalData(): void {
  const target = storage();
  if (!target) return;
  for (const store of [tasksStore, meetingDoneStore, meetingEventsStore, accountConfigsStore, settingsStore]) {
    target.removeItem(store.key + UNREADABLE_SUFFIX);
  }
  let stored: unknown = {};
  try {
    stored = JSON.parse(target.getItem(SETTINGS_KEY) ?? "{}");
  } catch {
    stored = undefined;
  }
  const wiped = wipedData({
    tasks: [],
    settings: (isRecord(stored) ? stored : {}) as unknown as UserSettings,
    meetingDone: [],
    meetingEvents: [],
    accountConfigs: [],
  });
  for (const part of ["tasks", "meetingDone", "meetingEvents", "accountConfigs"] as const) {
    target.setItem(syncedStores[part].key, JSON.stringify(wiped[part]));
  }
  // The owner's list in IndexedDB goes too. Should that fail, the copy is never read again: the
  // local storage now holds the (empty) list itself.
  for (const key of [TASKS_KEY, TASKS_KEY + UNREADABLE_SUFFIX]) void removeOverflow(key).then(undefined, () => undefined);
  if (isRecord(stored)) target.setItem(SETTINGS_KEY, JSON.stringify(wiped.settings));
  else target.removeItem(SETTINGS_KEY);
}
