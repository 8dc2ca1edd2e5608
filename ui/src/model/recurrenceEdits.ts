import { dayText } from "./days";
import type { Recurrence } from "./records";

// The changes the repetition fields make to a rule. Each merges the changed fields into the rule,
// so that fields chosen earlier (weekdays, an end) stay in it.

/** The default end of a count: the number the field shows before anything is typed. */
export const DEFAULT_COUNT = 10;

/** The larger of 1 and the whole part of a typed number; a text that is no number gives 1. */
export function atLeastOne(text: string): number {
  const n = text.trim() === "" ? Number.NaN : Number(text);
  return Number.isFinite(n) ? Math.max(1, Math.trunc(n)) : 1;
}

/** A new frequency; weekly with no weekday chosen takes the weekday of the base day. */
export function withFreq(rule: Recurrence, freq: string, baseDate: Date): Recurrence {
  const weekdays = Array.isArray(rule.weekdays) ? rule.weekdays : [];
  if (freq === "weekly" && weekdays.length === 0) return { ...rule, freq, weekdays: [baseDate.getDay()] };
  return { ...rule, freq };
}

export function withInterval(rule: Recurrence, text: string): Recurrence {
  return { ...rule, interval: atLeastOne(text) };
}

/** Removes the weekday, or appends it at the end; the list is not sorted. */
export function toggleWeekday(rule: Recurrence, weekday: number): Recurrence {
  const weekdays = Array.isArray(rule.weekdays) ? rule.weekdays : [];
  return {
    ...rule,
    weekdays: weekdays.includes(weekday) ? weekdays.filter((w) => w !== weekday) : [...weekdays, weekday],
  };
}

/**
 * A new end. An end date or count that was never stored takes the value its field shows: the base
 * day, or ten occurrences.
 */
export function withEnd(rule: Recurrence, end: string, baseDate: Date): Recurrence {
  if (end === "until" && rule.until == null) return { ...rule, end, until: dayText(baseDate) };
  if (end === "count" && rule.count == null) return { ...rule, end, count: DEFAULT_COUNT };
  return { ...rule, end };
}

/** The last day; an emptied field stores the empty text, which means no end. */
export function withUntil(rule: Recurrence, day: string): Recurrence {
  return { ...rule, until: day };
}

export function withCount(rule: Recurrence, text: string): Recurrence {
  return { ...rule, count: atLeastOne(text) };
}

/** The day the "Hasta" field shows: the stored one, else the base day. */
export function shownUntil(rule: Recurrence, baseDate: Date): string {
  return rule.until ?? dayText(baseDate);
}

/** The count the "Veces" field shows: the stored one, else ten. */
export function shownCount(rule: Recurrence): number {
  return typeof rule.count === "number" ? rule.count : DEFAULT_COUNT;
}
