// Client records kept in local storage, and the back end's records as the front end receives them.

export type Frequency = "none" | "daily" | "weekly" | "monthly";
export type RecurrenceEnd = "never" | "until" | "count";

export interface Recurrence {
  freq: Frequency | string;
  interval: number;
  weekdays: number[];
  end: RecurrenceEnd | string;
  until?: string;
  count?: number;
}

export interface SourceEmail {
  mailId: string;
  messageId: string;
  accountEmail: string;
  from: string;
  subject: string;
  date: string;
}

export type ItemKind = "task" | "meeting";
export type ItemStatus = "pending" | "completed";

export interface TaskItem {
  id: string;
  kind: ItemKind | string;
  title: string;
  notes: string;
  category: string;
  dueAt: string;
  startAt?: string;
  progress?: number;
  recurrence: Recurrence;
  repeatEvery: number;
  status: ItemStatus | string;
  completedDates: string[];
  createdAt: string;
  link?: string;
  source?: "outlook" | string;
  sourceEmail?: SourceEmail;
}

export interface Category {
  id: string;
  name: string;
  color: string;
  icon: string;
}

export interface UserSettings {
  workDays: number[];
  workStart: string;
  workEnd: string;
  darkMode: boolean;
  notifyInWorkHoursOnly: boolean;
  outlookEnabled: boolean;
  meetingAlertMinutes: number;
  notificationSound: string;
  alarmSound: string;
  categories: Category[];
}

export interface MailAccountConfig {
  email: string;
  host: string;
  port: number;
  username: string;
  category: string;
}

export interface RangeStatus {
  day: number;
  total: number;
  remaining: number;
  progress: number;
  expected: number;
  behind: boolean;
}

export interface GanttSegment {
  task: TaskItem;
  colStart: number;
  span: number;
  isStart: boolean;
  isEnd: boolean;
  lane: number;
}

/** The repetition rule as the back end writes it inside its event records. */
export interface RecurrenceDto {
  freq?: string;
  interval?: number;
  weekdays?: number[];
  end?: string;
  until?: string;
  count?: number;
}

export interface TaskDto {
  id: string;
  kind?: string;
  title: string;
  notes?: string;
  dueAt: string;
  startAt?: string;
  progress?: number;
  recurrence?: RecurrenceDto;
  repeatEvery?: number;
  status: string;
  completedDates?: string[];
  link?: string;
}

export interface SettingsDto {
  workDays?: number[];
  workStart?: string;
  workEnd?: string;
  /** Sent with the rest of the settings; the back end does not use it. */
  darkMode?: boolean;
  notifyInWorkHoursOnly?: boolean;
  outlookEnabled?: boolean;
  meetingAlertMinutes?: number;
  notificationSound?: string;
  alarmSound?: string;
  /** Sent with the rest of the settings; the back end does not use them. */
  categories?: Category[];
}

export interface MeetingDto {
  id: string;
  subject: string;
  start: string;
  location: string;
  link: string;
  category: string;
  account: string;
}

export interface CloudEvent {
  uid: string;
  recurrenceId: string;
  subject: string;
  location: string;
  link: string;
  start: string;
  startUtc: string;
  recurrence: RecurrenceDto | null;
  exdates: string[];
  sequence: number;
  cancelled: boolean;
  declined: boolean;
  accountEmail: string;
  category: string;
}

export interface MailAccount {
  id: string;
  email: string;
  host: string;
  port: number;
  username: string;
  category: string;
  enabled: boolean;
  lastSync: number;
  lastError: string;
  uidValidity: number;
  lastUid: number;
}

export interface MailMessage {
  id: string;
  accountId: string;
  folder: string;
  messageId: string;
  fromName: string;
  fromEmail: string;
  subject: string;
  date: string;
  preview: string;
  body?: string;
  hasInvite: boolean;
  hasRaw: boolean;
}

export interface MailProgress {
  accountId: string;
  folder: string;
  done: number;
  total: number;
}

export interface MailStats {
  accountId: string;
  messages: number;
  meetings: number;
  folders: number;
  archiveBytes: number;
}

export interface EmailCount {
  email: string;
  count: number;
}

export interface OutlookImportSummary {
  store: string;
  accountEmail: string;
  events: number;
  series: number;
  ownAppointments: number;
  reassigned: EmailCount[];
  leftOut: EmailCount[];
  skipped: string;
}
