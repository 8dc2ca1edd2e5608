import { defaultRecurrence } from "./recurrence";
import type { Category, CloudEvent, Recurrence, SourceEmail, TaskItem, UserSettings } from "./records";

// The one reader and the one writer of stored records. `parseTask` is the boundary for every task
// that comes from a store or from the cloud: a known member of the wrong type counts as absent (it
// is left out; `kind`, `recurrence`, `repeatEvery` and `completedDates` then take their defaults),
// unknown members are kept as they are. Views read the text members of a parsed task as possibly
// absent. The writers give the members a fixed
// order (the records' own order, then unknown members by name), so that equal records always have
// the same JSON text: the cloud synchronisation hashes that text.

type Members = Record<string, unknown>;

export function isObject(value: unknown): value is Members {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const TASK_ORDER = [
  "id",
  "kind",
  "title",
  "notes",
  "category",
  "dueAt",
  "startAt",
  "progress",
  "recurrence",
  "repeatEvery",
  "status",
  "completedDates",
  "createdAt",
  "link",
  "source",
  "sourceEmail",
] as const satisfies readonly (keyof TaskItem)[];

const RECURRENCE_ORDER = ["freq", "interval", "weekdays", "end", "until", "count"] as const satisfies readonly (keyof Recurrence)[];

const SOURCE_EMAIL_ORDER = [
  "mailId",
  "messageId",
  "accountEmail",
  "from",
  "subject",
  "date",
] as const satisfies readonly (keyof SourceEmail)[];

const SETTINGS_ORDER = [
  "workDays",
  "workStart",
  "workEnd",
  "darkMode",
  "notifyInWorkHoursOnly",
  "outlookEnabled",
  "meetingAlertMinutes",
  "notificationSound",
  "alarmSound",
  "categories",
] as const satisfies readonly (keyof UserSettings)[];

const CATEGORY_ORDER = ["id", "name", "color", "icon"] as const satisfies readonly (keyof Category)[];

/** The order in which the back end writes a meeting event. */
const EVENT_ORDER = [
  "uid",
  "recurrenceId",
  "subject",
  "location",
  "link",
  "start",
  "startUtc",
  "recurrence",
  "exdates",
  "sequence",
  "cancelled",
  "declined",
  "accountEmail",
  "category",
] as const satisfies readonly (keyof CloudEvent)[];

/** The known members of each record kind, as a set: every stored task goes through `ordered`. */
const KNOWN = new Map<readonly string[], ReadonlySet<string>>(
  [TASK_ORDER, RECURRENCE_ORDER, SOURCE_EMAIL_ORDER, SETTINGS_ORDER, CATEGORY_ORDER, EVENT_ORDER].map((order) => [order, new Set(order)]),
);

/** A copy with the known members first in their order, then the others by name; undefined left out. */
function ordered(value: Members, order: readonly string[], nested: Record<string, (member: unknown) => unknown> = {}): Members {
  const known = KNOWN.get(order) ?? new Set(order);
  const result: Members = {};
  const put = (key: string) => {
    const member = value[key];
    if (member === undefined) return;
    const write = Object.hasOwn(nested, key) ? nested[key] : undefined;
    result[key] = write ? write(member) : member;
  };
  for (const key of order) put(key);
  const others = Object.keys(value).filter((key) => !known.has(key));
  if (others.length > 0) for (const key of others.sort()) put(key);
  return result;
}

const text = (value: unknown): string | undefined => (typeof value === "string" ? value : undefined);
const finite = (value: unknown): number | undefined =>
  typeof value === "number" && Number.isFinite(value) ? value : undefined;

/** How each known member of a task is read; a member read as undefined is left out. */
const TASK_READERS: Readonly<Record<string, (value: Members) => unknown>> = {
  id: (value) => text(value.id),
  kind: (value) => text(value.kind) ?? "task",
  title: (value) => text(value.title),
  notes: (value) => text(value.notes),
  category: (value) => text(value.category),
  dueAt: (value) => text(value.dueAt),
  startAt: (value) => text(value.startAt),
  progress: (value) => finite(value.progress),
  recurrence: (value) => (isObject(value.recurrence) ? value.recurrence : defaultRecurrence()),
  repeatEvery: (value) => finite(value.repeatEvery) ?? 0,
  status: (value) => text(value.status),
  completedDates: (value) =>
    Array.isArray(value.completedDates) ? value.completedDates.filter((day): day is string => typeof day === "string") : [],
  createdAt: (value) => text(value.createdAt),
  link: (value) => text(value.link),
  source: (value) => text(value.source),
  sourceEmail: (value) => (isObject(value.sourceEmail) ? value.sourceEmail : undefined),
};
const TASK_READ_ORDER = Object.keys(TASK_READERS);

function put(item: Members, key: string, member: unknown): void {
  if (member === undefined) return;
  // A "__proto__" member read from JSON is a member like any other, never the object's prototype.
  if (key === "__proto__") Object.defineProperty(item, key, { value: member, enumerable: true, writable: true, configurable: true });
  else item[key] = member;
}

/**
 * A stored task read for the views; none for a value that is no object. Its members come in the
 * value's order, then the known members it lacks; the object is built member by member, never
 * by deleting, which keeps reading it fast.
 */
export function parseTask(value: unknown): TaskItem | undefined {
  if (!isObject(value)) return undefined;
  const item: Members = {};
  for (const key of Object.keys(value)) put(item, key, Object.hasOwn(TASK_READERS, key) ? TASK_READERS[key]!(value) : value[key]);
  for (const key of TASK_READ_ORDER) if (!Object.hasOwn(value, key)) put(item, key, TASK_READERS[key]!(value));
  return item as unknown as TaskItem;
}

const records = new WeakMap<TaskItem, TaskItem>();

/**
 * The task as it is stored and sent: members in their fixed order. Made once per task object
 * (tasks are never changed in place, nor are the records made of them), so the store's text and the
 * cloud's record of a task share one.
 */
export function taskRecord(item: TaskItem): TaskItem {
  let record = records.get(item);
  if (record === undefined) {
    record = ordered(item as unknown as Members, TASK_ORDER, {
      recurrence: (rule) => (isObject(rule) ? ordered(rule, RECURRENCE_ORDER) : rule),
      sourceEmail: (source) => (isObject(source) ? ordered(source, SOURCE_EMAIL_ORDER) : source),
    }) as unknown as TaskItem;
    records.set(item, record);
  }
  return record;
}

const texts = new WeakMap<TaskItem, string>();

/**
 * The JSON text of a task, the same for equal tasks whatever order their members were set in;
 * made once per task object (tasks are never changed in place), from `record` when the caller
 * has made the task's `taskRecord` already.
 */
export function taskText(item: TaskItem, record?: TaskItem): string {
  let text = texts.get(item);
  if (text === undefined) {
    text = JSON.stringify(record ?? taskRecord(item));
    texts.set(item, text);
  }
  return text;
}

/**
 * A meeting event with its members (and its rule's) in the back end's order, whatever order they
 * came in: a server or another device may hand them in any order, and equal events must give equal
 * texts and hashes.
 */
export function eventRecord(event: CloudEvent): CloudEvent {
  if (!isObject(event)) return event;
  return ordered(event as unknown as Members, EVENT_ORDER, {
    recurrence: (rule) => (isObject(rule) ? ordered(rule, RECURRENCE_ORDER) : rule),
  }) as unknown as CloudEvent;
}

/** The categories as they are stored: each one's members in their fixed order. */
export function categoriesRecord(list: unknown): unknown {
  return Array.isArray(list) ? list.map((category) => (isObject(category) ? ordered(category, CATEGORY_ORDER) : category)) : list;
}

/** The settings as they are stored: members in their fixed order. */
export function settingsRecord(settings: UserSettings): UserSettings {
  return ordered(settings as unknown as Members, SETTINGS_ORDER, { categories: categoriesRecord }) as unknown as UserSettings;
}
