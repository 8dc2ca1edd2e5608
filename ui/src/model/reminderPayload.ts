import type { Category, Recurrence, RecurrenceDto, SettingsDto, TaskDto, TaskItem, UserSettings } from "./records";

// The arguments of `update_reminders` as the back end reads them. Members without a value are left
// out (the back end refuses null), numbers travel as JSON numbers and whole-number fields as whole
// numbers, so that one odd stored value cannot make the back end refuse the whole hand-over.

function text(value: unknown): string | undefined {
  if (typeof value === "string") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return undefined;
}

function number(value: unknown): number | undefined {
  const n = typeof value === "string" && value.trim() !== "" ? Number(value) : value;
  return typeof n === "number" && Number.isFinite(n) ? n : undefined;
}

function whole(value: unknown): number | undefined {
  const n = number(value);
  return n !== undefined && Number.isSafeInteger(Math.trunc(n)) ? Math.trunc(n) : undefined;
}

function flag(value: unknown): boolean | undefined {
  return typeof value === "boolean" ? value : undefined;
}

function texts(value: unknown): string[] | undefined {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : undefined;
}

function weekdays(value: unknown): number[] | undefined {
  if (!Array.isArray(value)) return undefined;
  return value.map(whole).filter((w): w is number => w !== undefined && w >= 0 && w <= 6);
}

function categories(value: unknown): Category[] | undefined {
  if (!Array.isArray(value)) return undefined;
  return value
    .filter((c): c is Record<string, unknown> => typeof c === "object" && c !== null && !Array.isArray(c))
    .map((c) => present<Category>({ id: text(c.id) ?? "", name: text(c.name) ?? "", color: text(c.color) ?? "", icon: text(c.icon) ?? "" }));
}

/** Copies the members that hold a value, in the given order. */
function present<T extends object>(members: { [K in keyof T]: T[K] | undefined }): T {
  const result: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(members)) if (value !== undefined) result[key] = value;
  return result as T;
}

export function recurrenceDto(rule: Recurrence | null | undefined): RecurrenceDto | undefined {
  if (typeof rule !== "object" || rule === null) return undefined;
  return present<RecurrenceDto>({
    freq: text(rule.freq),
    interval: whole(rule.interval),
    weekdays: weekdays(rule.weekdays),
    end: text(rule.end),
    until: text(rule.until),
    count: whole(rule.count),
  });
}

const dtos = new WeakMap<TaskItem, TaskDto | null>();

/**
 * The task as the back end reads it; none for an item without an id or a due day. Made once per
 * task object (tasks are never changed in place): treat the answer as read-only.
 */
export function taskDto(item: TaskItem): TaskDto | undefined {
  let dto = dtos.get(item);
  if (dto === undefined) {
    dto = makeTaskDto(item) ?? null;
    dtos.set(item, dto);
  }
  return dto ?? undefined;
}

function makeTaskDto(item: TaskItem): TaskDto | undefined {
  const id = text(item.id);
  const dueAt = text(item.dueAt);
  if (!id || !dueAt) return undefined;
  return present<TaskDto>({
    id,
    kind: text(item.kind),
    title: text(item.title) ?? "",
    notes: text(item.notes),
    dueAt,
    startAt: text(item.startAt),
    progress: number(item.progress),
    recurrence: recurrenceDto(item.recurrence),
    repeatEvery: whole(item.repeatEvery),
    status: text(item.status) ?? "pending",
    completedDates: texts(item.completedDates),
    link: text(item.link),
  });
}

/** The whole settings as handed over; the back end reads eight of them and ignores the rest. */
export function settingsDto(settings: UserSettings): SettingsDto {
  return present<SettingsDto>({
    workDays: weekdays(settings.workDays),
    workStart: text(settings.workStart),
    workEnd: text(settings.workEnd),
    darkMode: flag(settings.darkMode),
    notifyInWorkHoursOnly: flag(settings.notifyInWorkHoursOnly),
    outlookEnabled: flag(settings.outlookEnabled),
    meetingAlertMinutes: whole(settings.meetingAlertMinutes),
    notificationSound: text(settings.notificationSound),
    alarmSound: text(settings.alarmSound),
    categories: categories(settings.categories),
  });
}

export interface ReminderArgs {
  tasks: TaskDto[];
  settings: SettingsDto;
  meetingsDone: string[];
}

/** Arguments of `update_reminders`: every item, the settings and the meeting-done marks. */
export function reminderArgs(
  tasks: readonly TaskItem[],
  settings: UserSettings,
  meetingsDone: readonly string[],
): ReminderArgs {
  return {
    tasks: tasks.map(taskDto).filter((task): task is TaskDto => task !== undefined),
    settings: settingsDto(settings),
    meetingsDone: meetingsDone.filter((mark) => typeof mark === "string"),
  };
}
