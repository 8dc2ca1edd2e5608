import { asDayText, dayDistance, dayOf, dayText, roundHalfUp, timeOf, type DayLike } from "./days";
import { matchesRule, normalizeRecurrence, occurrenceIndex } from "./recurrence";
import type { RangeStatus, TaskItem } from "./records";

export const ALL_CATEGORIES = "Todas";

export function startDay(item: TaskItem): string {
  return item.startAt ? dayOf(item.startAt) : dayOf(item.dueAt);
}

export function dueDay(item: TaskItem): string {
  return dayOf(item.dueAt);
}

export function isRecurring(item: TaskItem): boolean {
  return item.recurrence != null && item.recurrence.freq !== "none";
}

export function isMeeting(item: TaskItem): boolean {
  return item.kind === "meeting";
}

export function isFromOutlook(item: TaskItem): boolean {
  return item.source === "outlook";
}

export function isRangeTask(item: TaskItem): boolean {
  return item.kind === "task" && !isRecurring(item) && startDay(item) < dueDay(item);
}

export function totalDays(item: TaskItem): number {
  return Math.max(1, dayDistance(startDay(item), dueDay(item)) + 1);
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

/** Whether the item falls on the day: its day or range, or an occurrence of its series. */
export function occursOn(item: TaskItem, day: DayLike): boolean {
  const text = asDayText(day);
  if (!isRecurring(item)) return startDay(item) <= text && text <= dueDay(item);
  const first = dueDay(item);
  if (text < first) return false;
  const rule = normalizeRecurrence(item.recurrence, first);
  if (!matchesRule(rule, first, text)) return false;
  if (rule.end === "until" && rule.until && text > dayOf(rule.until)) return false;
  if (rule.end === "count" && typeof rule.count === "number" && rule.count > 0) {
    const index = occurrenceIndex(rule, first, text);
    if (index < 0 || index >= rule.count) return false;
  }
  return true;
}

export function isDoneOn(item: TaskItem, day: DayLike): boolean {
  if (isRecurring(item)) return (item.completedDates ?? []).includes(asDayText(day));
  return item.status === "completed";
}

/** A copy with the done state of the day flipped. */
export function toggleDone(item: TaskItem, day: DayLike): TaskItem {
  if (!isRecurring(item)) {
    return { ...item, status: item.status === "completed" ? "pending" : "completed" };
  }
  const text = asDayText(day);
  const dates = [...new Set(item.completedDates ?? [])];
  const completedDates = dates.includes(text) ? dates.filter((d) => d !== text) : [...dates, text];
  return { ...item, completedDates };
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

export function compareText(a: string, b: string): number {
  return a.localeCompare(b, "es");
}

/** The items falling on the day in one category (or all), tasks first, then meetings by time. */
export function itemsOn(items: readonly TaskItem[], day: DayLike, category: string): TaskItem[] {
  return items
    .filter((item) => occursOn(item, day))
    .filter((item) => category === ALL_CATEGORIES || item.category === category)
    .sort((a, b) => compareText(meetingTime(a), meetingTime(b)) || compareText(a.title, b.title));
}

export function isOverdue(item: TaskItem, now: Date = new Date()): boolean {
  return (
    item.kind === "task" &&
    !isRecurring(item) &&
    !isFromOutlook(item) &&
    item.status === "pending" &&
    dueDay(item) < dayText(now)
  );
}

export function isPendingTask(item: TaskItem, now: Date = new Date()): boolean {
  if (item.kind !== "task") return false;
  if (isRecurring(item)) return occursOn(item, now) && !isDoneOn(item, now);
  return item.status === "pending";
}
