import { dayOf, joinDayTime, shiftDay, timeOf } from "./days";
import { defaultRecurrence } from "./recurrence";
import type { ItemKind, TaskItem } from "./records";
import { dueDay, startDay } from "./dayRules";

// The changes the editors make to a working copy. Each builds a new item; a date or time field the
// user empties leaves the item as it was.

/**
 * The item as the other kind: a meeting gets its day and time ("09:00" when it has none) and loses
 * the start day and progress that only a range task has; a task keeps only the day.
 */
export function withKind(item: TaskItem, kind: ItemKind): TaskItem {
  if (item.kind === kind) return item;
  if (kind === "meeting") {
    const { startAt: _start, progress: _progress, ...rest } = item;
    return { ...rest, kind, dueAt: joinDayTime(dayOf(item.dueAt), timeOf(item.dueAt)) };
  }
  return { ...item, kind, dueAt: dayOf(item.dueAt) };
}

/** A meeting on another day at the same time. */
export function withMeetingDay(item: TaskItem, day: string): TaskItem {
  if (!day) return item;
  return { ...item, dueAt: joinDayTime(day, timeOf(item.dueAt)) };
}

/** A meeting at another time of the same day. */
export function withMeetingTime(item: TaskItem, time: string): TaskItem {
  if (!time) return item;
  return { ...item, dueAt: joinDayTime(dayOf(item.dueAt), time) };
}

/** A single-day task on another day. */
export function withDueDay(item: TaskItem, day: string): TaskItem {
  if (!day) return item;
  return { ...item, dueAt: day };
}

/** A seven-day range from the due day on; a range never repeats. */
export function asRange(item: TaskItem): TaskItem {
  const first = dueDay(item);
  return { ...item, startAt: first, dueAt: shiftDay(first, 6), recurrence: defaultRecurrence() };
}

/** A single-day task on the range's due day, without start day and progress. */
export function asSingleDay(item: TaskItem): TaskItem {
  const { startAt: _start, progress: _progress, ...rest } = item;
  return { ...rest, dueAt: dueDay(item) };
}

/** A new first day; a due day that is not after it moves to the day after. */
export function withRangeStart(item: TaskItem, day: string): TaskItem {
  if (!day) return item;
  const due = dueDay(item);
  return { ...item, startAt: day, dueAt: day < due ? item.dueAt : shiftDay(day, 1) };
}

/** A new due day; a first day that is not before it moves to the day before. */
export function withRangeEnd(item: TaskItem, day: string): TaskItem {
  if (!day) return item;
  const start = startDay(item);
  return { ...item, dueAt: day, startAt: start < day ? start : shiftDay(day, -1) };
}

/** The earliest due day a range may take: the day after its first day. */
export function earliestRangeEnd(item: TaskItem): string {
  return shiftDay(startDay(item), 1);
}

export function withRepeatEvery(item: TaskItem, minutes: number): TaskItem {
  return { ...item, repeatEvery: minutes };
}
