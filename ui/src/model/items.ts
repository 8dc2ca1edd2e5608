import { dayText, joinDayTime, DEFAULT_TIME } from "./days";
import { defaultRecurrence } from "./recurrence";
import { parseTask } from "./taskRecord";
import type { MailAccount, MailMessage, MeetingDto, TaskItem } from "./records";

export function newTask(day: Date = new Date()): TaskItem {
  return {
    id: crypto.randomUUID(),
    kind: "task",
    title: "",
    notes: "",
    category: "Empresa",
    dueAt: dayText(day),
    recurrence: defaultRecurrence(),
    repeatEvery: 0,
    status: "pending",
    completedDates: [],
    createdAt: new Date().toISOString(),
  };
}

export function newMeeting(day: Date = new Date()): TaskItem {
  return {
    ...newTask(day),
    kind: "meeting",
    category: "Personal",
    dueAt: joinDayTime(dayText(day), DEFAULT_TIME),
    link: "",
  };
}

/** A task for today made from a mail message, remembering where it came from. */
export function taskFromMail(message: MailMessage, account?: MailAccount | null): TaskItem {
  const from = message.fromName ? `${message.fromName} <${message.fromEmail}>` : message.fromEmail;
  return {
    ...newTask(),
    title: message.subject,
    notes: message.preview,
    category: account?.category ? account.category : "Empresa",
    sourceEmail: {
      mailId: message.id,
      messageId: message.messageId,
      accountEmail: account?.email ?? "",
      from,
      subject: message.subject,
      date: message.date,
    },
  };
}

/** The item shown for one meeting of the back end's list; never stored. */
export function meetingItem(meeting: MeetingDto): TaskItem {
  return {
    id: `outlook:${meeting.id}`,
    kind: "meeting",
    title: meeting.subject || "Reunión",
    notes: meeting.location ?? "",
    category: meeting.category || "Empresa",
    dueAt: meeting.start,
    recurrence: defaultRecurrence(),
    repeatEvery: 0,
    status: "pending",
    completedDates: [],
    createdAt: "",
    source: "outlook",
    link: meeting.link ?? "",
  };
}

/** The tasks `normalizeTask` made (never changed in place): reading one again gives an equal task. */
const normalized = new WeakSet<object>();

/** A stored item with kind, repetition, rule and done days filled in where missing or of the wrong type. */
export function normalizeTask(item: object): TaskItem {
  const task = parseTask(item) as TaskItem;
  normalized.add(task);
  return task;
}

/** A value read as a stored task (`parseTask`); a task `normalizeTask` made comes back as the very object. */
export function readTask(value: unknown): TaskItem | undefined {
  return typeof value === "object" && value !== null && normalized.has(value) ? (value as TaskItem) : parseTask(value);
}
