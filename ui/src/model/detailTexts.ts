import { format } from "date-fns";
import { es } from "date-fns/locale";
import { parseDay, timeOf, type DayLike, toDay } from "./days";
import { dueDay, isMeeting, isRangeTask, startDay, totalDays } from "./dayRules";
import { repeatEveryText } from "./recurrence";
import type { SourceEmail, TaskItem } from "./records";
import { capitalizeFirst } from "./text";

// The texts of an item's detail, in the sheet of the main window and in the detail window.

/** "martes 4 de marzo" */
function longDay(day: Date): string {
  return format(day, "EEEE d 'de' MMMM", { locale: es });
}

/** The date line: the meeting's day and time, a range's first and last day, or the day. */
export function detailDateText(item: TaskItem, day: DayLike): string {
  if (isMeeting(item)) return capitalizeFirst(`${longDay(toDay(day))} · ${timeOf(item.dueAt)}`);
  if (isRangeTask(item)) {
    const first = format(parseDay(startDay(item)), "d MMM", { locale: es });
    const last = format(parseDay(dueDay(item)), "d 'de' MMMM", { locale: es });
    return `Del ${first} al ${last}`;
  }
  return capitalizeFirst(longDay(toDay(day)));
}

/** The delivery line of a range: "Entrega Viernes 14 de marzo · 5 días". */
export function deliveryText(item: TaskItem): string {
  return `Entrega ${capitalizeFirst(longDay(parseDay(dueDay(item))))} · ${totalDays(item)} días`;
}

/** The reminder line, or an empty text when the reminder does not repeat. */
export function reminderText(minutes: number): string {
  const text = typeof minutes === "number" ? repeatEveryText(minutes) : "";
  return text ? `Aviso ${text}` : "";
}

/** The second line of the source mail: the sender and the mail's date, "3 mar 09:41". */
export function sourceMailLine(mail: SourceEmail): string {
  const match = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})/.exec(mail.date ?? "");
  const date = match
    ? format(
        new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]), Number(match[4]), Number(match[5])),
        "d MMM HH:mm",
        { locale: es },
      )
    : (mail.date ?? "");
  return date ? `${mail.from} · ${date}` : mail.from;
}
