import { format } from "date-fns";

// Day texts and the calendar arithmetic of the rules. The rules work on day texts "yyyy-MM-dd"
// and count on the calendar alone (proleptic Gregorian, no time of day), so a change of
// daylight-saving time never shifts a count and no `Date` is built per item. A value that is no
// readable day gives NaN counts, which match no rule and compare false.

/** A day as the rules take it: a moment, or a day or date-time text read as local wall time. */
export type DayLike = Date | string;

export const DEFAULT_TIME = "09:00";

const DAY_TEXT = /^(\d{4})-(\d{2})-(\d{2})$/;

/** Day text "yyyy-MM-dd" of the local date of a moment. */
export function dayText(moment: Date | number): string {
  return format(moment, "yyyy-MM-dd");
}

/** The value when it is a text, else an empty text: stored records may hold anything. */
export function textOf(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** The first ten characters of a day or date-time text; empty for a value that is no text. */
export function dayOf(text: unknown): string {
  return textOf(text).slice(0, 10);
}

/** "HH:mm" of a date-time text, or the fallback when the text is too short to hold a time. */
export function timeOf(text: unknown, fallback: string = DEFAULT_TIME): string {
  const value = textOf(text);
  return value.length >= 16 ? value.slice(11, 16) : fallback;
}

export function joinDayTime(day: string, time: string): string {
  return `${day}T${time}`;
}

/** Whether the text is a day text of a real date. */
export function isDayText(text: unknown): text is string {
  return typeof text === "string" && Number.isFinite(dayNumber(text));
}

/** The day numbers of the day texts seen last: the rules ask for the same few days over and over. */
const dayNumbers = new Map<string, number>();
const DAY_NUMBERS_KEPT = 4096;

/** Days since 1970-01-01 of a day text (its first ten characters); NaN when it is no real date. */
export function dayNumber(text: string): number {
  const day = text.length > 10 ? text.slice(0, 10) : text;
  let found = dayNumbers.get(day);
  if (found === undefined) {
    found = countDays(day);
    if (dayNumbers.size >= DAY_NUMBERS_KEPT) dayNumbers.clear();
    dayNumbers.set(day, found);
  }
  return found;
}

function countDays(text: string): number {
  const match = DAY_TEXT.exec(text);
  if (!match) return Number.NaN;
  const year = Number(match[1]);
  const month = Number(match[2]);
  const day = Number(match[3]);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return Number.NaN;
  // Days from the civil date, counted in 400-year eras that begin on 1 March.
  const y = month <= 2 ? year - 1 : year;
  const era = Math.floor(y / 400);
  const yearOfEra = y - era * 400;
  const dayOfYear = Math.floor((153 * (month + (month > 2 ? -3 : 9)) + 2) / 5) + day - 1;
  const dayOfEra = yearOfEra * 365 + Math.floor(yearOfEra / 4) - Math.floor(yearOfEra / 100) + dayOfYear;
  return era * 146_097 + dayOfEra - 719_468;
}

function daysInMonth(year: number, month: number): number {
  if (month === 2) return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0 ? 29 : 28;
  return [4, 6, 9, 11].includes(month) ? 30 : 31;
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

/** Weekday number of a day (0 = Sunday … 6 = Saturday). */
export function weekdayOf(day: DayLike): number {
  // 1970-01-01 was a Thursday.
  return (((dayNumber(asDayText(day)) + 4) % 7) + 7) % 7;
}

/** Day of the month of a day. */
export function dayOfMonth(day: DayLike): number {
  const text = asDayText(day);
  return isDayText(text) ? Number(text.slice(8, 10)) : Number.NaN;
}

/** Calendar days from a to b; negative when b is earlier. */
export function dayDistance(a: DayLike, b: DayLike): number {
  return dayNumber(asDayText(b)) - dayNumber(asDayText(a));
}

/** Weeks from the Monday that begins a's week to the Monday that begins b's week. */
export function weekDistance(a: DayLike, b: DayLike): number {
  const monday = (day: DayLike) => dayNumber(asDayText(day)) - mondayIndex(weekdayOf(day));
  return (monday(b) - monday(a)) / 7;
}

/** 12 × years + months between a and b; the days of the month play no part. */
export function monthDistance(a: DayLike, b: DayLike): number {
  const months = (day: DayLike) => {
    const text = asDayText(day);
    return isDayText(text) ? Number(text.slice(0, 4)) * 12 + Number(text.slice(5, 7)) : Number.NaN;
  };
  return months(b) - months(a);
}

/** The day text a number of calendar days after a day (before it when negative). */
export function shiftDay(day: DayLike, days: number): string {
  const date = toDay(day);
  return dayText(new Date(date.getFullYear(), date.getMonth(), date.getDate() + days));
}

/** Monday-first index of a weekday number (0 = Sunday): Monday 0 … Sunday 6. */
export function mondayIndex(weekday: number): number {
  return (weekday + 6) % 7;
}

/** Rounds to the nearest whole number, halves up. */
export function roundHalfUp(value: number): number {
  return Math.round(value);
}
