import { dayOf, dayText, joinDayTime, parseDay, timeOf } from "../model/days";
import { defaultRecurrence } from "../model/recurrence";
import type { Category, TaskItem } from "../model/records";

// The quick-add form's item: the blank one it starts from, the kind switch, a meeting's day and
// time, and when it may be saved.

/** A new empty task due on the day of `now`, in the first category (none when there is none). */
export function blankItem(categories: readonly Category[], now: Date = new Date()): TaskItem {
  return {
    id: crypto.randomUUID(),
    kind: "task",
    title: "",
    notes: "",
    category: categories[0]?.id ?? "",
    dueAt: dayText(now),
    recurrence: defaultRecurrence(),
    repeatEvery: 0,
    status: "pending",
    completedDates: [],
    createdAt: now.toISOString(),
  };
}

export const isMeetingItem = (item: TaskItem): boolean => item.kind === "meeting";

/** The item's day, "yyyy-MM-dd". */
export const itemDay = (item: TaskItem): string => dayOf(item.dueAt);

/** A meeting's time as its "Hora" field shows it; "09:00" for a plain day. */
export const itemTime = (item: TaskItem): string => timeOf(item.dueAt);

/** The base day of the recurrence fields: local midnight of the item's day. */
export const baseDay = (item: TaskItem): Date => parseDay(itemDay(item));

/** Switches the kind; only `kind` and `dueAt` change (a meeting gets the day and its time). */
export function switchKind(item: TaskItem, kind: "task" | "meeting"): TaskItem {
  if (item.kind === kind) return item;
  const dueAt = kind === "meeting" ? joinDayTime(itemDay(item), itemTime(item)) : itemDay(item);
  return { ...item, kind, dueAt };
}

/** A meeting's new day, keeping its time; an emptied field leaves the day as it was. */
export function withMeetingDay(item: TaskItem, day: string): TaskItem {
  if (!day) return item;
  return { ...item, dueAt: joinDayTime(day, itemTime(item)) };
}

/** A meeting's new time on its day; an emptied field is ignored, as in the item editor. */
export function withMeetingTime(item: TaskItem, time: string): TaskItem {
  if (!time) return item;
  return { ...item, dueAt: joinDayTime(itemDay(item), time) };
}

/** Only an item with a title that is more than white space is saved (as typed, not trimmed). */
export const canSave = (item: TaskItem): boolean => item.title.trim() !== "";
