import { describe, expect, it } from "vitest";
import { recurrenceSummary } from "../../src/model/recurrence";
import type { Recurrence, TaskItem } from "../../src/model/records";
import { editorHeading, progressView, rangeHint, repeatChoiceText, REPEAT_CHOICES } from "../../src/model/editorTexts";
import {
  asRange,
  asSingleDay,
  earliestRangeEnd,
  withDueDay,
  withKind,
  withMeetingDay,
  withMeetingTime,
  withRangeEnd,
  withRangeStart,
} from "../../src/model/itemEdits";
import {
  atLeastOne,
  toggleWeekday,
  withCount,
  withEnd,
  withFreq,
  withInterval,
  withUntil,
} from "../../src/model/recurrenceEdits";
import { rule, task } from "./fixtures";

const march3 = task("2026-03-03", { title: "Informe" });
const range3to9 = task("2026-03-09", { startAt: "2026-03-03", progress: 30 });
const meeting = task("2026-03-04T14:30", { kind: "meeting", link: "https://meet.example/abc" });

const dates = (item: TaskItem) => ({ startAt: item.startAt, dueAt: item.dueAt });

describe("the kind of an item", () => {
  it.each<[string, TaskItem, "task" | "meeting", Partial<TaskItem>]>([
    ["a task becomes a meeting at 09:00", march3, "meeting", { kind: "meeting", dueAt: "2026-03-03T09:00" }],
    ["a meeting becomes a task on its day", meeting, "task", { kind: "task", dueAt: "2026-03-04" }],
    ["a meeting back to a meeting is unchanged", meeting, "meeting", meeting],
  ])("%s", (_name, item, kind, expected) => {
    expect(withKind(item, kind)).toMatchObject(expected);
  });

  it("a range turned into a meeting loses the start day and progress, and keeps everything else", () => {
    const turned = withKind({ ...range3to9, notes: "n", category: "Personal", repeatEvery: 30 }, "meeting");
    expect(turned).not.toHaveProperty("startAt");
    expect(turned).not.toHaveProperty("progress");
    expect(turned).toMatchObject({ dueAt: "2026-03-09T09:00", notes: "n", category: "Personal", repeatEvery: 30 });
    expect(withKind(turned, "task")).toMatchObject({ kind: "task", dueAt: "2026-03-09" });
  });

  it("never changes the item it was given", () => {
    const copy = structuredClone(range3to9);
    withKind(range3to9, "meeting");
    asSingleDay(range3to9);
    withRangeStart(range3to9, "2026-03-20");
    expect(range3to9).toEqual(copy);
  });
});

describe("a meeting's date and time", () => {
  it.each([
    ["a new day keeps the time", withMeetingDay(meeting, "2026-03-10"), "2026-03-10T14:30"],
    ["a new time keeps the day", withMeetingTime(meeting, "08:15"), "2026-03-04T08:15"],
    ["an emptied date is ignored", withMeetingDay(meeting, ""), "2026-03-04T14:30"],
    ["an emptied time is ignored", withMeetingTime(meeting, ""), "2026-03-04T14:30"],
    ["a meeting without a time gets 09:00 with a new day", withMeetingDay(task("2026-03-04", { kind: "meeting" }), "2026-03-05"), "2026-03-05T09:00"],
    ["a meeting without a time takes a new time", withMeetingTime(task("2026-03-04", { kind: "meeting" }), "10:00"), "2026-03-04T10:00"],
  ])("%s", (_name, item, dueAt) => {
    expect(item.dueAt).toBe(dueAt);
  });
});

describe("the duration of a task", () => {
  it("a range of seven days from the due day, without repetition", () => {
    const weekly = { ...march3, recurrence: rule({ freq: "weekly", weekdays: [2] }) };
    const range = asRange(weekly);
    expect(dates(range)).toEqual({ startAt: "2026-03-03", dueAt: "2026-03-09" });
    expect(range.recurrence).toEqual({ freq: "none", interval: 1, weekdays: [], end: "never" });
    expect(rangeHint(range)).toBe("Activa 7 días, del 3 mar al 9 mar, avisando tu avance.");
  });

  it("a single day on the range's due day, without start and progress", () => {
    const single = asSingleDay(range3to9);
    expect(single).not.toHaveProperty("startAt");
    expect(single).not.toHaveProperty("progress");
    expect(single.dueAt).toBe("2026-03-09");
  });

  it.each<[string, TaskItem, { startAt?: string; dueAt: string }]>([
    ["start before the due day keeps it", withRangeStart(range3to9, "2026-03-05"), { startAt: "2026-03-05", dueAt: "2026-03-09" }],
    ["start on the due day pushes it one day on", withRangeStart(range3to9, "2026-03-09"), { startAt: "2026-03-09", dueAt: "2026-03-10" }],
    ["start after the due day pushes it along", withRangeStart(range3to9, "2026-03-20"), { startAt: "2026-03-20", dueAt: "2026-03-21" }],
    ["due day after the start keeps it", withRangeEnd(range3to9, "2026-03-12"), { startAt: "2026-03-03", dueAt: "2026-03-12" }],
    ["due day before the start pulls it back", withRangeEnd(range3to9, "2026-03-02"), { startAt: "2026-03-01", dueAt: "2026-03-02" }],
    ["due day on the start pulls it back one day", withRangeEnd(range3to9, "2026-03-03"), { startAt: "2026-03-02", dueAt: "2026-03-03" }],
    ["start across a month end", withRangeStart(range3to9, "2026-03-31"), { startAt: "2026-03-31", dueAt: "2026-04-01" }],
    ["due day across a year start", withRangeEnd(task("2027-01-09", { startAt: "2027-01-03" }), "2027-01-01"), { startAt: "2026-12-31", dueAt: "2027-01-01" }],
    ["an emptied start is ignored", withRangeStart(range3to9, ""), { startAt: "2026-03-03", dueAt: "2026-03-09" }],
    ["an emptied due day is ignored", withRangeEnd(range3to9, ""), { startAt: "2026-03-03", dueAt: "2026-03-09" }],
    ["an emptied single day is ignored", withDueDay(march3, ""), { dueAt: "2026-03-03" }],
    ["a new single day", withDueDay(march3, "2026-03-28"), { dueAt: "2026-03-28" }],
  ])("%s", (_name, item, expected) => {
    expect(dates(item)).toEqual({ startAt: undefined, ...expected });
  });

  it("the due-day picker starts the day after the first day, across the clock change", () => {
    expect(earliestRangeEnd(task("2026-04-02", { startAt: "2026-03-29" }))).toBe("2026-03-30");
  });
});

describe("the repetition fields", () => {
  const wednesday = new Date(2026, 2, 4);

  it("weekly with no weekday takes the base day's; going back to daily keeps it in the rule", () => {
    const weekly = withFreq(rule({}), "weekly", wednesday);
    expect(weekly).toMatchObject({ freq: "weekly", weekdays: [3] });
    expect(withFreq(weekly, "daily", wednesday)).toMatchObject({ freq: "daily", weekdays: [3] });
    expect(withFreq(rule({ weekdays: [1, 5] }), "weekly", wednesday).weekdays).toEqual([1, 5]);
  });

  it("weekdays are appended in the order clicked and may all be removed", () => {
    let value: Recurrence = rule({ freq: "weekly", weekdays: [3] });
    for (const day of [0, 1]) value = toggleWeekday(value, day);
    expect(value.weekdays).toEqual([3, 0, 1]);
    for (const day of [3, 0, 1]) value = toggleWeekday(value, day);
    expect(value.weekdays).toEqual([]);
  });

  it.each([
    ["3", 3],
    ["0", 1],
    ["-4", 1],
    ["2.7", 2],
    ["", 1],
    ["abc", 1],
  ])("a typed number %j is stored as %d", (text, stored) => {
    expect(atLeastOne(text)).toBe(stored);
    expect(withInterval(rule({}), text).interval).toBe(stored);
    expect(withCount(rule({}), text).count).toBe(stored);
  });

  it("an end by date or count takes the value its field shows when none is stored", () => {
    expect(withEnd(rule({ freq: "daily" }), "until", wednesday)).toMatchObject({ end: "until", until: "2026-03-04" });
    expect(withEnd(rule({ freq: "daily" }), "count", wednesday)).toMatchObject({ end: "count", count: 10 });
    expect(withEnd(rule({ until: "2026-05-01" }), "until", wednesday).until).toBe("2026-05-01");
    expect(withEnd(rule({ count: 4 }), "count", wednesday).count).toBe(4);
    expect(withEnd(rule({ end: "count", count: 4 }), "never", wednesday)).toMatchObject({ end: "never", count: 4 });
  });

  it("an emptied end date means no end in the summary", () => {
    const until = withUntil(rule({ freq: "daily", end: "until", until: "2026-05-01" }), "");
    expect(until.until).toBe("");
    expect(recurrenceSummary(until)).toBe("Cada día");
  });
});

describe("the editor's texts", () => {
  it.each<[string, Partial<TaskItem>, string]>([
    ["a new task", { title: "" }, "Nueva tarea"],
    ["a task with a letter typed", { title: "I" }, "Editar tarea"],
    ["a new meeting", { kind: "meeting", title: "" }, "Nueva reunión"],
    ["a meeting with a title", { kind: "meeting", title: "Comité" }, "Editar reunión"],
  ])("%s reads %j", (_name, fields, heading) => {
    expect(editorHeading(task("2026-03-03", fields))).toBe(heading);
  });

  it("names every repetition choice, once a day on a range", () => {
    expect(REPEAT_CHOICES.map((m) => repeatChoiceText(m, false))).toEqual([
      "No repetir", "Cada 5 min", "Cada 10 min", "Cada 15 min", "Cada 30 min", "Cada 1 hora", "Cada 2 horas",
    ]);
    expect(repeatChoiceText(0, true)).toBe("Una vez al día");
    expect(repeatChoiceText(60, true)).toBe("Cada 1 hora");
  });

  it.each([
    ["September abbreviates as sep", task("2026-09-09", { startAt: "2026-09-01" }), "Activa 9 días, del 1 sep al 9 sep, avisando tu avance."],
    ["a range across the clock change counts calendar days", task("2026-04-02", { startAt: "2026-03-28" }), "Activa 6 días, del 28 mar al 2 abr, avisando tu avance."],
  ])("range hint: %s", (_name, item, hint) => {
    expect(rangeHint(item)).toBe(hint);
  });
});

describe("the progress control", () => {
  const tenDays = (progress: number, status = "pending") =>
    task("2026-03-10", { startAt: "2026-03-01", progress, status });

  it.each<[string, TaskItem, string, object]>([
    ["day 6 of 10 at 45 is behind", tenDays(45), "2026-03-06", { percent: 45, note: "Día 6 de 10 · esperado 60%", behind: true, showMark: true }],
    ["day 6 of 10 at 50 is on time", tenDays(50), "2026-03-06", { percent: 50, behind: false, showMark: true }],
    ["a completed range shows no mark and no warning", tenDays(100, "completed"), "2026-03-06", { note: "Completada", behind: false, showMark: false }],
    ["before the range: its length", tenDays(0), "2026-02-20", { note: "10 días", status: undefined, showMark: false }],
    ["after the range: its length, never behind", tenDays(10), "2026-03-12", { note: "10 días", behind: false }],
    ["progress over 100 shows 100", tenDays(130), "2026-03-06", { percent: 100 }],
  ])("%s", (_name, item, day, expected) => {
    expect(progressView(item, day)).toMatchObject(expected);
  });
});
