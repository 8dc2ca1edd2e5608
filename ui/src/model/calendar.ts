import { addMonths, format } from "date-fns";
import { es } from "date-fns/locale";
import { itemsOnDay } from "./dayIndex";
import { ALL_CATEGORIES, inCategory, isDoneOn, isItemDone, isOverdue, isPendingTask } from "./dayRules";
import { dueDay } from "./dayRules";
import { dayText, shiftDay, toDay, weekdayOf, mondayIndex } from "./days";
import type { TaskItem } from "./records";
import { capitalizeFirst } from "./text";

// What the main window derives from its items and its selected day: the days of the week and the
// month, navigation, the day's items and progress, the counts of the sidebar, the notification
// items and the titles of the top bar. Days are day texts "yyyy-MM-dd" throughout; lists of items
// are never changed in place (the days of a list are looked up in a table made once per list).

export type CalendarView = "month" | "week" | "day";

export const calendarViews: readonly { id: CalendarView; label: string }[] = [
  { id: "month", label: "Mes" },
  { id: "week", label: "Semana" },
  { id: "day", label: "Día" },
];

/** The key under which the main window keeps the view it showed last, for the next start. */
export const CALENDAR_VIEW_KEY = "quorvel.calendar-view";

/** The stored view, or the week for none or any other text. */
export function storedCalendarView(text: string | null): CalendarView {
  return calendarViews.find((view) => view.id === text)?.id ?? "week";
}

const locale = { locale: es, weekStartsOn: 1 } as const;

/** The Monday of the week that holds the day. */
export function mondayOf(day: string): string {
  return shiftDay(day, -mondayIndex(weekdayOf(day)));
}

/** Monday to Sunday of the week that holds the day. */
export function weekDays(day: string): string[] {
  const monday = mondayOf(day);
  return Array.from({ length: 7 }, (_, i) => shiftDay(monday, i));
}

/** Whole weeks from the Monday on or before the month's first day to the Sunday on or after its last. */
export function monthDays(day: string): string[] {
  const first = `${day.slice(0, 7)}-01`;
  const date = toDay(first);
  const last = dayText(new Date(date.getFullYear(), date.getMonth() + 1, 0));
  const start = mondayOf(first);
  const end = shiftDay(mondayOf(last), 6);
  const days: string[] = [];
  for (let d = start; d <= end; d = shiftDay(d, 1)) days.push(d);
  return days;
}

/** The abbreviated weekday names from Monday on: "lun" … "dom". */
export function weekdayLabels(): string[] {
  return weekDays("2024-01-01").map((d) => format(toDay(d), "EEE", locale));
}

/** The day one step back (-1) or forward (1) in the view: a month (clamped to its end), a week or a day. */
export function stepDay(view: CalendarView, day: string, direction: 1 | -1): string {
  if (view === "month") return dayText(addMonths(toDay(day), direction));
  return shiftDay(day, view === "week" ? 7 * direction : direction);
}

/** Every overdue item, in list order. */
export function overdueItems(items: readonly TaskItem[], today: string): TaskItem[] {
  return items.filter((item) => isOverdue(item, today));
}

/** The day list: on today the overdue items of the category first, then the day's items. */
export function dayItems(items: readonly TaskItem[], day: string, category: string, today: string): TaskItem[] {
  const ofDay = itemsOnDay(items, day, category);
  if (day !== today) return ofDay;
  return [...overdueItems(items, today).filter((item) => inCategory(item, category)), ...ofDay];
}

export interface DayProgress {
  done: number;
  total: number;
  percent: number;
}

/** The user's own tasks of kind "task" falling on the day, whatever the filter, and how many are done. */
export function dayProgress(tasks: readonly TaskItem[], day: string): DayProgress {
  const ofDay = itemsOnDay(tasks, day, ALL_CATEGORIES).filter((item) => item.kind === "task");
  const done = ofDay.filter((item) => isDoneOn(item, day)).length;
  return { done, total: ofDay.length, percent: ofDay.length === 0 ? 0 : Math.round((done / ofDay.length) * 100) };
}

/** Pending tasks in all and by category id (future tasks count too). */
export function pendingCounts(tasks: readonly TaskItem[], today: string): { total: number; byCategory: Map<string, number> } {
  const byCategory = new Map<string, number>();
  let total = 0;
  for (const item of tasks) {
    if (!isPendingTask(item, today)) continue;
    total++;
    byCategory.set(item.category, (byCategory.get(item.category) ?? 0) + 1);
  }
  return { total, byCategory };
}

export interface NotificationItem {
  item: TaskItem;
  day: string;
}

/** The bell's list: each overdue item with its due day, then today's items not done today. */
export function notificationItems(items: readonly TaskItem[], today: string, marks: ReadonlySet<string>): NotificationItem[] {
  return [
    ...overdueItems(items, today).map((item) => ({ item, day: dueDay(item) })),
    ...itemsOnDay(items, today, ALL_CATEGORIES)
      .filter((item) => !isItemDone(item, today, marks))
      .map((item) => ({ item, day: today })),
  ];
}

/** The eyebrow and title of the top bar. */
export function viewTitles(view: CalendarView, day: string): { eyebrow: string; title: string } {
  const date = toDay(day);
  switch (view) {
    case "month":
      return { eyebrow: "Vista mensual", title: capitalizeFirst(format(date, "MMMM yyyy", locale)) };
    case "week": {
      const days = weekDays(day);
      const short = (d: string) => format(toDay(d), "d MMM", locale);
      return { eyebrow: "Vista semanal", title: `${short(days[0]!)} – ${short(days[6]!)}` };
    }
    case "day":
      return { eyebrow: "Vista diaria", title: capitalizeFirst(format(date, "EEEE d 'de' MMMM", locale)) };
  }
}

/** A day in the date library's Spanish locale, by pattern ("d MMM", "EEEE", "EEE", "d"). */
export function formatDay(day: string, pattern: string): string {
  return format(toDay(day), pattern, locale);
}
