import { format } from "date-fns";
import { es } from "date-fns/locale";
import { findCategory } from "../model/categories";
import {
  compareText,
  dueDay,
  isItemDone,
  isMeeting,
  isOverdue,
  isRecurring,
  meetingDoneMark,
  meetingTime,
  occursOn,
  rangeStatus,
  toggleDone,
} from "../model/dayRules";
import { dayText, parseDay } from "../model/days";
import type { Category, RangeStatus, TaskItem } from "../model/records";

// What the widget shows and how it answers, apart from the view: the stored face and edge, the
// day's list and its counts, each row's second line, the clock, the click-or-drag rule of the tab
// and when the once-a-second reload reads the stores again.

export type Edge = "top" | "bottom" | "left" | "right";

export const COLLAPSED_KEY = "quorvel.widget-collapsed";
export const EDGE_KEY = "quorvel.widget-edge";

const EDGES: readonly string[] = ["top", "bottom", "left", "right"];

/** The edge a value names, or none: only the four edge names count. */
export function edgeOf(value: unknown): Edge | undefined {
  return typeof value === "string" && EDGES.includes(value) ? (value as Edge) : undefined;
}

/** The stored edge; anything but an edge name (or nothing) reads as the top. */
export function storedEdge(value: string | null): Edge {
  return edgeOf(value) ?? "top";
}

/** The stored face: collapsed only for "1". */
export function storedCollapsed(value: string | null): boolean {
  return value === "1";
}

export const isSideEdge = (edge: Edge): boolean => edge === "left" || edge === "right";

/** A press on the tab becomes a drag once the pointer has moved more than this, in both axes summed. */
export const DRAG_THRESHOLD_PX = 4;

export function startsDrag(from: { x: number; y: number }, to: { x: number; y: number }): boolean {
  return Math.abs(to.x - from.x) + Math.abs(to.y - from.y) > DRAG_THRESHOLD_PX;
}

/** After a done toggle here, the stores are not read again for this long, unless a reload is forced. */
export const TOGGLE_QUIET_MS = 1800;

export function reloadsStores(forced: boolean, nowMs: number, lastToggleMs: number): boolean {
  return forced || nowMs - lastToggleMs > TOGGLE_QUIET_MS;
}

export function isWidgetOverdue(item: TaskItem, today: Date): boolean {
  return isOverdue(item, today);
}

export interface WidgetDay {
  /** Tasks, then meetings, that fall on today or are overdue, in the widget's order. */
  list: TaskItem[];
  done: number;
  pending: TaskItem[];
  percent: number;
  pendingText: string;
}

/** The sort key of a row: a meeting's time, empty for every other item (so tasks come first). */
function timeKey(item: TaskItem): string {
  return isMeeting(item) ? meetingTime(item) : "";
}

export function pendingText(count: number): string {
  if (count === 0) return "Al día";
  return `${count} pendiente${count === 1 ? "" : "s"}`;
}

export function widgetDay(
  tasks: readonly TaskItem[],
  meetings: readonly TaskItem[],
  marks: ReadonlySet<string>,
  today: Date,
): WidgetDay {
  const list = [...tasks, ...meetings]
    .filter((item) => occursOn(item, today) || isWidgetOverdue(item, today))
    .sort((a, b) => compareText(timeKey(a), timeKey(b)) || compareText(a.title, b.title));
  const pending = list.filter((item) => !isItemDone(item, today, marks));
  const done = list.length - pending.length;
  return {
    list,
    done,
    pending,
    percent: list.length === 0 ? 0 : Math.round((done / list.length) * 100),
    pendingText: pendingText(pending.length),
  };
}

export type SecondLine =
  | { kind: "meeting"; time: string }
  | { kind: "range"; status: RangeStatus }
  | { kind: "overdue"; text: string }
  | { kind: "plain"; recurring: boolean; category: string };

/** The line under a row's title: the first of meeting, range, overdue, plain that applies. */
export function secondLine(item: TaskItem, today: Date, categories: readonly Category[]): SecondLine {
  if (isMeeting(item)) return { kind: "meeting", time: meetingTime(item) };
  const status = rangeStatus(item, today);
  if (status) return { kind: "range", status };
  if (isWidgetOverdue(item, today)) {
    return { kind: "overdue", text: `Vencida · ${format(parseDay(dueDay(item)), "d MMM", { locale: es })}` };
  }
  const category = findCategory(categories, item.category);
  return { kind: "plain", recurring: isRecurring(item), category: category ? category.name : String(item.category ?? "") };
}

/** The range line's text: the delivery day, or the day of the range and its length. */
export function rangeText(status: RangeStatus): string {
  return status.remaining === 0 ? "Entrega hoy" : `Día ${status.day}/${status.total}`;
}

export interface ClockParts {
  hour: string;
  minutes: string;
}

/** A 24-hour clock as Spanish writes it: the hour without a leading zero ("0:05", "9:07", "21:30"). */
export function clockParts(now: Date): ClockParts {
  return { hour: String(now.getHours()), minutes: String(now.getMinutes()).padStart(2, "0") };
}

/** Today's date as the card's header shows it: "martes 4 de marzo" (the first letter raised by style). */
export function heroDate(now: Date): string {
  return format(now, "EEEE d 'de' MMMM", { locale: es });
}

export interface WidgetMarks {
  tasks: TaskItem[];
  marks: string[];
}

/**
 * The view's tasks and marks after a done toggle of the item with that id on today: a meeting of
 * the back end flips its mark, any other item its done state. None when no item has that id.
 */
export function toggleInView(
  tasks: readonly TaskItem[],
  meetings: readonly TaskItem[],
  marks: readonly string[],
  id: string,
  today: Date,
): WidgetMarks | undefined {
  const item = tasks.find((task) => task.id === id) ?? meetings.find((meeting) => meeting.id === id);
  if (!item) return undefined;
  if (item.source === "outlook") {
    const mark = meetingDoneMark(id, today);
    return {
      tasks: [...tasks],
      marks: marks.includes(mark) ? marks.filter((m) => m !== mark) : [...marks, mark],
    };
  }
  return { tasks: tasks.map((task) => (task.id === id ? toggleDone(task, today) : task)), marks: [...marks] };
}

/** The payload of "widget:toggle" for an item on today. */
export function togglePayload(id: string, today: Date): { id: string; date: string } {
  return { id, date: dayText(today) };
}
