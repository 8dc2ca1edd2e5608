// Checks of the records that come from the server before they reach the local stores and the back
// end, whose commands refuse a whole list for one member of the wrong type.

type Check = (value: unknown) => boolean;

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);
const text: Check = (value) => typeof value === "string";
const integer: Check = (value) => Number.isSafeInteger(value);
const unsigned: Check = (value) => Number.isSafeInteger(value) && (value as number) >= 0 && (value as number) <= 0xffffffff;
const number: Check = (value) => typeof value === "number" && Number.isFinite(value);
const boolean: Check = (value) => typeof value === "boolean";
const listOf = (element: Check): Check => (value) => Array.isArray(value) && value.every(element);

/** Whether every member named is of its type; `required` ones must be there, the rest may be absent. */
function shaped(members: Record<string, Check>, required: readonly string[]): Check {
  const checks = Object.entries(members);
  return (value) =>
    isObject(value) &&
    required.every((key) => value[key] !== undefined) &&
    checks.every(([key, check]) => value[key] === undefined || check(value[key]));
}

const recurrence = shaped(
  { freq: text, interval: integer, weekdays: listOf(unsigned), end: text, until: text, count: integer },
  [],
);

/** A task the reminders can take: the members the back end reads, each of its type. */
export const isSyncedTask = shaped(
  {
    id: text,
    kind: text,
    title: text,
    notes: text,
    dueAt: text,
    startAt: text,
    progress: number,
    recurrence,
    repeatEvery: integer,
    status: text,
    completedDates: listOf(text),
    link: text,
  },
  ["title", "dueAt", "status"],
);

/** A meeting event in the form the back end takes for `cloud_set_events`. */
export const isSyncedEvent = shaped(
  {
    uid: text,
    recurrenceId: text,
    subject: text,
    location: text,
    link: text,
    start: text,
    startUtc: text,
    recurrence: (value) => value === null || recurrence(value),
    exdates: listOf(text),
    sequence: integer,
    cancelled: boolean,
    declined: boolean,
    accountEmail: text,
    category: text,
  },
  ["uid", "subject", "start"],
);

export const isSyncedAccountConfig = (value: unknown): boolean =>
  shaped({ email: text, host: text, port: (p) => integer(p) && (p as number) >= 0 && (p as number) <= 65535, username: text, category: text }, [
    "email",
  ])(value) && ((value as { email: string }).email.trim() !== "");

const category = shaped({ id: text, name: text, color: text, icon: text }, ["id", "name"]);

/** The six shared settings, each of its type where present. */
export const isSyncedSettings = shaped(
  {
    categories: listOf(category),
    workDays: listOf(unsigned),
    workStart: text,
    workEnd: text,
    notifyInWorkHoursOnly: boolean,
    meetingAlertMinutes: integer,
  },
  [],
);
