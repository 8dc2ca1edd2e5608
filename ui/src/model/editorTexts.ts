import { format } from "date-fns";
import { es } from "date-fns/locale";
import { parseDay, type DayLike } from "./days";
import { clampedProgress, dueDay, isMeeting, rangeStatus, startDay, totalDays } from "./dayRules";
import type { RangeStatus, TaskItem } from "./records";

// The texts of the item editor's head and field groups.

/** "Nueva …" while the title is empty, "Editar …" once it has a letter, whether stored or not. */
export function editorHeading(item: TaskItem): string {
  const edit = typeof item.title === "string" && item.title !== "";
  if (isMeeting(item)) return edit ? "Editar reunión" : "Nueva reunión";
  return edit ? "Editar tarea" : "Nueva tarea";
}

/** A day text as day and abbreviated month: "3 mar". */
export function shortDay(day: string): string {
  return format(parseDay(day), "d MMM", { locale: es });
}

/** The line under a range's date fields: "Activa 7 días, del 3 mar al 9 mar, avisando tu avance." */
export function rangeHint(item: TaskItem): string {
  return `Activa ${totalDays(item)} días, del ${shortDay(startDay(item))} al ${shortDay(dueDay(item))}, avisando tu avance.`;
}

/** The reminder repetitions the editors offer, in minutes. */
export const REPEAT_CHOICES = [0, 5, 10, 15, 30, 60, 120] as const;

/** The text of a repetition choice; "no repetition" reads differently on a range task. */
export function repeatChoiceText(minutes: number, range: boolean): string {
  if (minutes <= 0) return range ? "Una vez al día" : "No repetir";
  if (minutes < 60) return `Cada ${minutes} min`;
  const hours = minutes / 60;
  return hours === 1 ? "Cada 1 hora" : `Cada ${hours} horas`;
}

export interface ProgressView {
  /** The progress shown, rounded and limited to 0–100. */
  percent: number;
  done: boolean;
  /** Where the range stands on the day; none outside its days. */
  status: RangeStatus | undefined;
  /** The text at the right of the head. */
  note: string;
  /** Whether the expected-progress mark is drawn. */
  showMark: boolean;
  behind: boolean;
}

/** What the progress control of a range task shows on a day. */
export function progressView(task: TaskItem, day: DayLike): ProgressView {
  const percent = clampedProgress(task);
  const status = rangeStatus(task, day);
  const done = task.status === "completed";
  let note = `${totalDays(task)} días`;
  if (done) note = "Completada";
  else if (status) note = `Día ${status.day} de ${status.total} · esperado ${status.expected}%`;
  return {
    percent,
    done,
    status,
    note,
    showMark: status !== undefined && !done,
    behind: status !== undefined && status.behind && !done,
  };
}
