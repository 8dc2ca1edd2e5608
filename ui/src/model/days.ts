import {
  differenceInCalendarDays,
  differenceInCalendarMonths,
  differenceInCalendarWeeks,
  format,
} from "date-fns";

/** A day as the rules take it: a moment, or a day or date-time text read as local wall time. */
export type DayLike = Date | string;

export const DEFAULT_TIME = "09:00";

/** Day text "yyyy-MM-dd" of the local date of a moment. */
export function dayText(moment: Date | number): string {
  return format(moment, "yyyy-MM-dd");
}

/** The first ten characters of a day or date-time text. */
export function dayOf(text: string): string {
  return text.slice(0, 10);
}

/** "HH:mm" of a date-time text, or the fallback when the text is too short to hold a time. */
export function timeOf(text: string, fallback: string = DEFAULT_TIME): string {
  return text.length >= 16 ? text.slice(11, 16) : fallback;
}

export function joinDayTime(day: string, time: string): string {
  return `${day}T${time}`;
}

/** Local midnight of a day text (the time part of a date-time text is dropped). */
export function parseDay(text: string): Date {
  const match = /^(\d{4})-(\d{2})-(\d{2})/.exec(text);
  if (!match) return new Date(Number.NaN);
  const date = new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]));
  date.setFullYear(Number(match[1]));
  return date;
}

/** Local midnight of the day a value names. */
export function toDay(day: DayLike): Date {
  if (typeof day === "string") return parseDay(day);
  return new Date(day.getFullYear(), day.getMonth(), day.getDate());
}

export function asDayText(day: DayLike): string {
  return typeof day === "string" ? dayOf(day) : dayText(day);
}

/** Calendar days from a to b; negative when b is earlier. Daylight-saving changes never shift it. */
export function dayDistance(a: DayLike, b: DayLike): number {
  return differenceInCalendarDays(toDay(b), toDay(a));
}

/** Weeks from the Monday that begins a's week to the Monday that begins b's week. */
export function weekDistance(a: DayLike, b: DayLike): number {
  return differenceInCalendarWeeks(toDay(b), toDay(a), { weekStartsOn: 1 });
}

/** 12 × years + months between a and b; the days of the month play no part. */
export function monthDistance(a: DayLike, b: DayLike): number {
  return differenceInCalendarMonths(toDay(b), toDay(a));
}

/** Monday-first index of a weekday number (0 = Sunday): Monday 0 … Sunday 6. */
export function mondayIndex(weekday: number): number {
  return (weekday + 6) % 7;
}

/** Rounds to the nearest whole number, halves up. */
export function roundHalfUp(value: number): number {
  return Math.round(value);
}
