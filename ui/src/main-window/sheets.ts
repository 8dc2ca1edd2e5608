import { setProgress } from "../model/dayRules";
import type { TaskItem } from "../model/records";
import type { EditorSlot } from "./editor/editorSlot";

// The sheets that open over the calendar besides the editor (the detail, the settings and the mail
// viewer) and every way the main window moves between them. Each move is a named action on the
// sheets as they stand, so one that arrives after another applies to the other's result.

/** A message the mail viewer opens on, as an item names its source mail. */
export interface MailTarget {
  mailId: string;
  messageId: string;
}

export interface Sheets {
  /** The item the detail shows and the day it was opened for; none while it is closed. */
  detailTarget: { item: TaskItem; day: string } | null;
  settingsOpen: boolean;
  /** The mail viewer, on its list or on the given message. */
  mailSheet: { open: boolean; mail?: MailTarget };
}

export const noSheets: Sheets = { detailTarget: null, settingsOpen: false, mailSheet: { open: false } };

export type SheetAction =
  | { type: "open-detail"; item: TaskItem; day: string }
  | { type: "close-detail" }
  /** The detail's item took a new progress: the detail shows it at once. */
  | { type: "detail-progress"; value: number }
  /** From the detail to the mail its item came from. */
  | { type: "detail-to-mail"; mail: MailTarget }
  | { type: "open-mail" }
  | { type: "close-mail" }
  /** From the mail viewer to the task made from a message. */
  | { type: "mail-to-detail"; item: TaskItem; day: string }
  /** From the mail viewer to the settings, where the accounts are. */
  | { type: "mail-to-settings" }
  | { type: "open-settings" }
  | { type: "close-settings" };

const closedMail: Sheets["mailSheet"] = { open: false };

/** The sheets after an action. */
export function nextSheets(sheets: Sheets, action: SheetAction): Sheets {
  switch (action.type) {
    case "open-detail":
      return { ...sheets, detailTarget: { item: action.item, day: action.day } };
    case "close-detail":
      return { ...sheets, detailTarget: null };
    case "detail-progress": {
      const target = sheets.detailTarget;
      return target ? { ...sheets, detailTarget: { ...target, item: setProgress(target.item, action.value) } } : sheets;
    }
    case "detail-to-mail":
      return { ...sheets, detailTarget: null, mailSheet: { open: true, mail: action.mail } };
    case "open-mail":
      return { ...sheets, mailSheet: { open: true } };
    case "close-mail":
      return { ...sheets, mailSheet: closedMail };
    case "mail-to-detail":
      return { ...sheets, mailSheet: closedMail, detailTarget: { item: action.item, day: action.day } };
    case "mail-to-settings":
      return { ...sheets, mailSheet: closedMail, settingsOpen: true };
    case "open-settings":
      return { ...sheets, settingsOpen: true };
    case "close-settings":
      return { ...sheets, settingsOpen: false };
  }
}

/** The names of the sheets that stand open, shown on the shell as `data-sheets`. */
export function sheetNames(sheets: Sheets, editor: EditorSlot): string {
  return [sheets.detailTarget && "detail", sheets.mailSheet.open && "mail", editor.editing && "editor", sheets.settingsOpen && "settings"]
    .filter(Boolean)
    .join(" ");
}
