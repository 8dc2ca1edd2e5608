import {
  dayDistance,
  dayOfMonth,
  mondayIndex,
  monthDistance,
  weekDistance,
  weekdayOf,
  type DayLike,
} from "./days";
import type { Recurrence } from "./records";

export function defaultRecurrence(): Recurrence {
  return { freq: "none", interval: 1, weekdays: [], end: "never" };
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function wholeInterval(interval: unknown): number {
  const n = typeof interval === "number" && Number.isFinite(interval) ? Math.trunc(interval) : 1;
  return Math.max(1, n);
}

/** The rule's frequency; a rule that is no object, or a `freq` that is no text, means none. */
export function ruleFrequency(rule: unknown): string {
  return isObject(rule) && typeof rule.freq === "string" ? rule.freq : "none";
}

/**
 * A complete rule: default when none, whole interval ≥ 1, weekdays a list of weekday numbers (any
 * other member dropped), weekly rules with at least one weekday. Members of the wrong type count
 * as absent.
 */
export function normalizeRecurrence(rule: unknown, first: DayLike): Recurrence {
  const base: Record<string, unknown> = isObject(rule) ? rule : { ...defaultRecurrence() };
  const listed = Array.isArray(base.weekdays) ? base.weekdays : [];
  const weekdays = listed.filter((w): w is number => Number.isInteger(w) && w >= 0 && w <= 6);
  const freq = ruleFrequency(base);
  const normalized: Recurrence = {
    ...(base as Partial<Recurrence>),
    freq,
    interval: wholeInterval(base.interval),
    weekdays: freq === "weekly" && weekdays.length === 0 ? [weekdayOf(first)] : weekdays,
    end: typeof base.end === "string" ? base.end : "never",
  };
  if (typeof base.until !== "string") delete normalized.until;
  if (typeof base.count !== "number") delete normalized.count;
  return normalized;
}

/** Whether the day fits the rule's period, counted from the first day. */
export function matchesRule(rule: Recurrence, first: DayLike, day: DayLike): boolean {
  const n = wholeInterval(rule.interval);
  switch (rule.freq) {
    case "daily":
      return dayDistance(first, day) % n === 0;
    case "weekly":
      return rule.weekdays.includes(weekdayOf(day)) && weekDistance(first, day) % n === 0;
    case "monthly":
      return dayOfMonth(day) === dayOfMonth(first) && monthDistance(first, day) % n === 0;
    default:
      return false;
  }
}

/** Number of the occurrence that falls on a matching day, from 0. */
export function occurrenceIndex(rule: Recurrence, first: DayLike, day: DayLike): number {
  const n = wholeInterval(rule.interval);
  switch (rule.freq) {
    case "daily":
      return Math.trunc(dayDistance(first, day) / n);
    case "monthly":
      return Math.trunc(monthDistance(first, day) / n);
    case "weekly": {
      const slots = [...new Set(rule.weekdays.map(mondayIndex))].sort((a, b) => a - b);
      const from = mondayIndex(weekdayOf(first));
      const at = mondayIndex(weekdayOf(day));
      const period = Math.trunc(weekDistance(first, day) / n);
      const count = (keep: (slot: number) => boolean) => slots.filter(keep).length;
      if (period === 0) return count((s) => s >= from && s <= at) - 1;
      return count((s) => s >= from) + (period - 1) * slots.length + count((s) => s <= at) - 1;
    }
    default:
      return 0;
  }
}

const UNITS: Record<string, [string, string]> = {
  daily: ["día", "días"],
  weekly: ["semana", "semanas"],
  monthly: ["mes", "meses"],
};

const WEEKDAY_LETTERS = ["D", "L", "M", "X", "J", "V", "S"];

/** Spanish summary of a rule, e.g. "Cada 2 semanas (L, D) · 5 veces"; empty for no repetition. */
export function recurrenceSummary(rule: Recurrence | null | undefined): string {
  if (!isObject(rule)) return "";
  const units = Object.hasOwn(UNITS, rule.freq) ? UNITS[rule.freq] : undefined;
  if (!units) return "";
  const n = wholeInterval(rule.interval);
  let text = n === 1 ? `Cada ${units[0]}` : `Cada ${n} ${units[1]}`;
  if (rule.freq === "weekly" && Array.isArray(rule.weekdays) && rule.weekdays.length > 0) {
    const letters = [...new Set(rule.weekdays)]
      .filter((w) => Number.isInteger(w) && WEEKDAY_LETTERS[w] !== undefined)
      .sort((a, b) => mondayIndex(a) - mondayIndex(b))
      .map((w) => WEEKDAY_LETTERS[w]);
    if (letters.length > 0) text += ` (${letters.join(", ")})`;
  }
  if (rule.end === "count" && typeof rule.count === "number" && rule.count) text += ` · ${rule.count} veces`;
  if (rule.end === "until" && typeof rule.until === "string" && rule.until) text += ` · hasta ${rule.until}`;
  return text;
}

/** Spanish text of a reminder repetition: "cada 15 min", "cada 1.5 h"; empty for none. */
export function repeatEveryText(minutes: number): string {
  if (!(minutes > 0)) return "";
  if (minutes < 60) return `cada ${minutes} min`;
  return `cada ${minutes / 60} h`;
}
