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

/** A stored task read for the views; none for a value that is no object. */
export function parseTask(value: unknown): TaskItem | undefined {
  if (!isObject(value)) return undefined;
  const item: Members = {
    ...value,
    id: text(value.id),
    kind: text(value.kind) ?? "task",
    title: text(value.title),
    notes: text(value.notes),
    category: text(value.category),
    dueAt: text(value.dueAt),
    startAt: text(value.startAt),
    progress: finite(value.progress),
    recurrence: isObject(value.recurrence) ? value.recurrence : defaultRecurrence(),
    repeatEvery: finite(value.repeatEvery) ?? 0,
    status: text(value.status),
    completedDates: Array.isArray(value.completedDates)
      ? value.completedDates.filter((day): day is string => typeof day === "string")
      : [],
    createdAt: text(value.createdAt),
    link: text(value.link),
    source: text(value.source),
    sourceEmail: isObject(value.sourceEmail) ? value.sourceEmail : undefined,
  };
  for (const key of Object.keys(item)) if (item[key] === undefined) delete item[key];
  return item as unknown as TaskItem;
}

/** The task as it is stored and sent: members in their fixed order. */
export function taskRecord(item: TaskItem): TaskItem {
  return ordered(item as unknown as Members, TASK_ORDER, {
    recurrence: (rule) => (isObject(rule) ? ordered(rule, RECURRENCE_ORDER) : rule),
    sourceEmail: (source) => (isObject(source) ? ordered(source, SOURCE_EMAIL_ORDER) : source),
  }) as unknown as TaskItem;
}

/** The JSON text of a task, the same for equal tasks whatever order their members were set in. */
export function taskText(item: TaskItem): string {
  return JSON.stringify(taskRecord(item));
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
