import { asDayText, dayDistance, dayNumber, dayOf, roundHalfUp, textOf, timeOf, type DayLike } from "./days";
import { matchesRule, normalizeRecurrence, occurrenceIndex, ruleFrequency } from "./recurrence";
import type { RangeStatus, Recurrence, TaskItem } from "./records";

// The day rules. They are total over whatever a store or a peer may hold: a member of the wrong
// type counts as absent, and an item without a readable due day falls on no day and is never
// overdue. Every rule takes a day as a moment or a day text; lists over many items turn the day
// into its text once.

export const ALL_CATEGORIES = "Todas";

/** What the rules read of an item, worked out once per record: records are never changed in place. */
interface ItemDays {
  start: string;
  /** The due day, or an empty text when it is no readable day. */
  due: string;
  /** The day numbers of both (NaN for the due day of none). */
  startNumber: number;
  dueNumber: number;
  recurring: boolean;
  /** The normalised rule of a recurring item with a readable due day. */
  rule: Recurrence | undefined;
}

const itemDays = new WeakMap<TaskItem, ItemDays>();

function daysOf(item: TaskItem): ItemDays {
  let days = itemDays.get(item);
  if (days === undefined) {
    const due = dueDay(item);
    const dueNumber = dayNumber(due);
    const readable = Number.isFinite(dueNumber);
    const startAt = dayOf(item.startAt);
    const startAtNumber = dayNumber(startAt);
    const hasStart = Number.isFinite(startAtNumber);
    const recurring = isRecurring(item);
    days = {
      start: hasStart ? startAt : due,
      due: readable ? due : "",
      startNumber: hasStart ? startAtNumber : dueNumber,
      dueNumber,
      recurring,
      rule: readable && recurring ? normalizeRecurrence(item.recurrence, due) : undefined,
    };
    itemDays.set(item, days);
  }
  return days;
}

export function dueDay(item: TaskItem): string {
  return dayOf(item.dueAt);
}

/** The first day of a range task, else the due day; a `startAt` that is no readable day is ignored. */
export function startDay(item: TaskItem): string {
  return daysOf(item).start;
}

export function isRecurring(item: TaskItem): boolean {
  return ruleFrequency(item.recurrence) !== "none";
}

export function isMeeting(item: TaskItem): boolean {
  return item.kind === "meeting";
}

export function isFromOutlook(item: TaskItem): boolean {
  return item.source === "outlook";
}

/** A task kind counts as "task" when it is missing or of the wrong type, as stored tasks read. */
function isTaskKind(item: TaskItem): boolean {
  return typeof item.kind !== "string" || item.kind === "task";
}

export function isRangeTask(item: TaskItem): boolean {
  const { start, due, recurring } = daysOf(item);
  return isTaskKind(item) && !recurring && due !== "" && start < due;
}

export function totalDays(item: TaskItem): number {
  const distance = dayDistance(startDay(item), dueDay(item));
  return Number.isFinite(distance) ? Math.max(1, distance + 1) : 1;
}

function limitPercent(value: number): number {
  return Math.min(100, Math.max(0, roundHalfUp(value)));
}

export function clampedProgress(item: TaskItem): number {
  const progress = typeof item.progress === "number" && Number.isFinite(item.progress) ? item.progress : 0;
  return limitPercent(progress);
}

/** Where a range task stands on a day of its range; none outside the range or for other items. */
export function rangeStatus(item: TaskItem, day: DayLike): RangeStatus | undefined {
  const text = asDayText(day);
  if (!isRangeTask(item) || text < startDay(item) || text > dueDay(item)) return undefined;
  const total = totalDays(item);
  const dayNumber = dayDistance(startDay(item), text) + 1;
  const progress = clampedProgress(item);
  // Multiplying first keeps exact halves exact (3 of 40 days is 7.5, not 7.4999…).
  const expected = roundHalfUp((dayNumber * 100) / total);
  return {
    day: dayNumber,
    total,
    remaining: dayDistance(text, dueDay(item)),
    progress,
    expected,
    behind: progress + 10 < expected,
  };
}

/** A copy with the progress rounded into 0–100 and the status following it. */
export function setProgress(item: TaskItem, value: number): TaskItem {
  const progress = limitPercent(Number.isFinite(value) ? value : 0);
  let status = item.status;
  if (progress === 100) status = "completed";
  else if (status === "completed") status = "pending";
  return { ...item, progress, status };
}

/**
 * The day numbers of the first and last day of a non-recurring item, which falls on every day between them; null when
 * it falls on no day, undefined for a recurring item.
 */
export function fixedSpan(item: TaskItem): { first: number; last: number } | null | undefined {
  const { startNumber, dueNumber, due, rule } = daysOf(item);
  if (due === "") return null;
  if (rule !== undefined) return undefined;
  return startNumber <= dueNumber ? { first: startNumber, last: dueNumber } : null;
}

/** The positions of the days (day texts) the item falls on, as `occursOn` answers for each. */
export function daysFallingOn(item: TaskItem, days: readonly string[]): number[] {
  const { due, rule } = daysOf(item);
  const positions: number[] = [];
  if (due === "") return positions;
  for (let i = 0; i < days.length; i++) {
    const day = days[i]!;
    // A series falls on no day before its first.
    if (rule !== undefined && day < due) continue;
    if (occursOn(item, day)) positions.push(i);
  }
  return positions;
}

/** Whether the item falls on the day: its day or range, or an occurrence of its series. */
export function occursOn(item: TaskItem, day: DayLike): boolean {
  const text = asDayText(day);
  const { start, due: first, rule } = daysOf(item);
  if (first === "") return false;
  if (rule === undefined) return start <= text && text <= first;
  if (text < first) return false;
  if (!matchesRule(rule, first, text)) return false;
  if (rule.end === "until" && rule.until && text > dayOf(rule.until)) return false;
  if (rule.end === "count" && typeof rule.count === "number" && rule.count > 0) {
    const index = occurrenceIndex(rule, first, text);
    if (index < 0 || index >= rule.count) return false;
  }
  return true;
}

function completedDates(item: TaskItem): string[] {
  return Array.isArray(item.completedDates) ? item.completedDates.filter((d) => typeof d === "string") : [];
}

export function isDoneOn(item: TaskItem, day: DayLike): boolean {
  if (isRecurring(item)) return completedDates(item).includes(asDayText(day));
  return item.status === "completed";
}

/** A copy with the done state of the day flipped. */
export function toggleDone(item: TaskItem, day: DayLike): TaskItem {
  if (!isRecurring(item)) {
    return { ...item, status: item.status === "completed" ? "pending" : "completed" };
  }
  const text = asDayText(day);
  const dates = [...new Set(completedDates(item))];
  const toggled = dates.includes(text) ? dates.filter((d) => d !== text) : [...dates, text];
  return { ...item, completedDates: toggled };
}

export function meetingDoneMark(id: string, day: DayLike): string {
  return `${id}:${asDayText(day)}`;
}

/** Done state as the windows show it: meetings from the back end by their marks. */
export function isItemDone(item: TaskItem, day: DayLike, marks: ReadonlySet<string>): boolean {
  if (isFromOutlook(item)) return marks.has(meetingDoneMark(item.id, day));
  return isDoneOn(item, day);
}

export function meetingTime(item: TaskItem): string {
  return isMeeting(item) ? timeOf(item.dueAt) : "";
}

// Made at its first use: a collator costs the page's start tens of milliseconds (the locale's
// data is loaded), and the plain texts most titles are need none.
let collator: Intl.Collator | undefined;

/**
 * The locale's primary weight of a character of a plain text (space, digits, unaccented Latin
 * letters), in the order the collator gives them: space, then digits, then letters whatever their
 * case; -1 for any other character.
 */
function plainWeight(code: number): number {
  if (code === 32) return 0;
  if (code >= 48 && code <= 57) return code - 47;
  if (code >= 97 && code <= 122) return code - 86;
  if (code >= 65 && code <= 90) return code - 54;
  return -1;
}

function isPlain(text: string): boolean {
  for (let i = 0; i < text.length; i++) if (plainWeight(text.charCodeAt(i)) < 0) return false;
  return true;
}

/**
 * The collator's answer for two plain texts, without asking it: the weights decide, then the
 * length (a text before its continuations), then the first letter that differs in case only
 * (lower case first).
 */
function comparePlain(a: string, b: string): number {
  const shorter = Math.min(a.length, b.length);
  let byCase = 0;
  for (let i = 0; i < shorter; i++) {
    const codeA = a.charCodeAt(i);
    const codeB = b.charCodeAt(i);
    const weightA = plainWeight(codeA);
    const weightB = plainWeight(codeB);
    if (weightA !== weightB) return weightA < weightB ? -1 : 1;
    if (byCase === 0 && codeA !== codeB) byCase = codeA > codeB ? -1 : 1;
  }
  if (a.length !== b.length) return a.length < b.length ? -1 : 1;
  return byCase;
}

/** Locale-aware comparison of two texts; a value that is no text compares as an empty text. */
export function compareText(a: unknown, b: unknown): number {
  const textA = textOf(a);
  const textB = textOf(b);
  if (isPlain(textA) && isPlain(textB)) return comparePlain(textA, textB);
  collator ??= new Intl.Collator("es");
  return collator.compare(textA, textB);
}

/** What the order of a day reads of an item, worked out once per record. */
interface DayOrderKey {
  time: string;
  title: string;
  plain: boolean;
}

const dayOrderKeys = new WeakMap<TaskItem, DayOrderKey>();

function dayOrderKey(item: TaskItem): DayOrderKey {
  let key = dayOrderKeys.get(item);
  if (key === undefined) {
    const title = textOf(item.title);
    key = { time: meetingTime(item), title, plain: isPlain(title) };
    dayOrderKeys.set(item, key);
  }
  return key;
}

/** The order of one day's items: tasks first (no time), then meetings by time; each by title. */
export function compareOnDay(a: TaskItem, b: TaskItem): number {
  const keyA = dayOrderKey(a);
  const keyB = dayOrderKey(b);
  return (
    compareTimes(keyA.time, keyB.time) || (keyA.plain && keyB.plain ? comparePlain(keyA.title, keyB.title) : compareText(keyA.title, keyB.title))
  );
}

const CLOCK_TIME = /^\d\d:\d\d$/;

/**
 * `compareText` of two times: two "HH:mm" texts (or none) differ in their digits alone, which the
 * locale orders as their code units, so only odd texts need the collator.
 */
function compareTimes(a: string, b: string): number {
  if (a === b) return 0;
  if ((a === "" || CLOCK_TIME.test(a)) && (b === "" || CLOCK_TIME.test(b))) return a < b ? -1 : 1;
  return compareText(a, b);
}

/** Whether the item is of the category, or any item when the category is all of them. */
export function inCategory(item: TaskItem, category: string): boolean {
  return category === ALL_CATEGORIES || item.category === category;
}

/** The items falling on the day in one category (or all), tasks first, then meetings by time. */
export function itemsOn(items: readonly TaskItem[], day: DayLike, category: string): TaskItem[] {
  const text = asDayText(day);
  return items.filter((item) => inCategory(item, category) && occursOn(item, text)).sort(compareOnDay);
}

export function isOverdue(item: TaskItem, now: DayLike = new Date()): boolean {
  const { due, recurring } = daysOf(item);
  return isTaskKind(item) && !recurring && !isFromOutlook(item) && item.status === "pending" && due !== "" && due < asDayText(now);
}

export function isPendingTask(item: TaskItem, now: DayLike = new Date()): boolean {
  if (!isTaskKind(item)) return false;
  if (isRecurring(item)) return occursOn(item, now) && !isDoneOn(item, now);
  return item.status === "pending";
}
