import { format } from "date-fns";
import { es } from "date-fns/locale";
import type { CommandArgs, CommandName } from "../shell/commands";
import type { MeetingDto } from "../model/records";

// What the alarm card shows of a meeting, and the commands each of its buttons sends.

export function alarmTitle(meeting: MeetingDto | undefined): string {
  return meeting?.subject ? meeting.subject : "Reunión";
}

const LOCAL_START = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})/;

/**
 * The start as the card's first fact: "09:30 · martes 4". A start that is not a local date and time
 * shows as it came, so the user still sees what the back end sent.
 */
export function startFact(start: string): string {
  const match = LOCAL_START.exec(start);
  if (!match) return start;
  const [, year, month, day, hours, minutes] = match.map(Number) as number[];
  const date = new Date(year!, month! - 1, day!, hours!, minutes!);
  if (Number.isNaN(date.getTime()) || date.getDate() !== day) return start;
  return `${format(date, "HH:mm")} · ${format(date, "EEEE d", { locale: es })}`;
}

export type AlarmButton = "snooze" | "join" | "dismiss";

export interface AlarmCommand<C extends CommandName = CommandName> {
  cmd: C;
  args: CommandArgs<C>;
}

/** The snooze the card offers, in minutes. */
export const SNOOZE_MINUTES = 5;

/** The buttons shown for the meeting, in order: "Unirse" only with a link. */
export function alarmButtons(meeting: MeetingDto | undefined): AlarmButton[] {
  return meeting?.link ? ["snooze", "join", "dismiss"] : ["snooze", "dismiss"];
}

/** The commands a button sends, in order; snooze sends nothing before a meeting has arrived. */
export function alarmCommands(button: AlarmButton, meeting: MeetingDto | undefined): AlarmCommand[] {
  switch (button) {
    case "snooze":
      return meeting ? [{ cmd: "snooze_alarm", args: { id: meeting.id, minutes: SNOOZE_MINUTES } }] : [];
    case "join":
      return meeting?.link
        ? [
            { cmd: "stop_alarm_preview", args: {} },
            { cmd: "open_url", args: { url: meeting.link } },
          ]
        : [];
    case "dismiss":
      return [{ cmd: "dismiss_alarm", args: {} }];
  }
}
