import { describe, expect, it } from "vitest";
import {
  compareOnDay,
  compareText,
  isDoneOn,
  isItemDone,
  isOverdue,
  isPendingTask,
  isRangeTask,
  itemsOn,
  meetingTime,
  occursOn,
  rangeStatus,
  setProgress,
  toggleDone,
} from "../../src/model/dayRules";
import { ganttLanes, ganttSegments, laneCount, weekRows } from "../../src/model/gantt";
import type { TaskItem } from "../../src/model/records";
import { rule, task } from "./fixtures";

const daily = rule({ freq: "daily" });

describe("rangeStatus", () => {
  const threeDays = task("2024-05-03", { startAt: "2024-05-01", progress: 25 });
  it.each<[string, TaskItem, string, object | undefined]>([
    ["first day of three", threeDays, "2024-05-01", { day: 1, total: 3, remaining: 2, progress: 25, expected: 33, behind: false }],
    ["due day", threeDays, "2024-05-03", { day: 3, total: 3, remaining: 0, expected: 100, behind: true }],
    ["day after the range", threeDays, "2024-05-04", undefined],
    ["day before the range", threeDays, "2024-04-30", undefined],
    ["day 1 of 8 rounds 12.5 up", task("2024-05-08", { startAt: "2024-05-01" }), "2024-05-01", { expected: 13, total: 8 }],
    ["day 3 of 40 rounds 7.5 up", task("2024-06-09", { startAt: "2024-05-01" }), "2024-05-03", { expected: 8, total: 40 }],
    ["range across the clock change", task("2024-04-02", { startAt: "2024-03-30" }), "2024-04-01", { day: 3, total: 4, remaining: 1, expected: 75 }],
    ["exactly ten points below is not behind", task("2024-05-04", { startAt: "2024-05-01", progress: 40 }), "2024-05-02", { expected: 50, behind: false }],
    ["eleven points below is behind", task("2024-05-04", { startAt: "2024-05-01", progress: 39 }), "2024-05-02", { expected: 50, behind: true }],
    ["progress is rounded and clamped", task("2024-05-04", { startAt: "2024-05-01", progress: 140 }), "2024-05-02", { progress: 100 }],
    ["start on the due day is no range", task("2024-05-01", { startAt: "2024-05-01" }), "2024-05-01", undefined],
    ["a meeting is no range task", task("2024-05-03", { kind: "meeting", startAt: "2024-05-01" }), "2024-05-02", undefined],
    ["a series is no range task", task("2024-05-03", { startAt: "2024-05-01", recurrence: daily }), "2024-05-03", undefined],
  ])("%s", (_name, item, day, expected) => {
    const status = rangeStatus(item, day);
    if (expected === undefined) expect(status).toBeUndefined();
    else expect(status).toMatchObject(expected);
  });

  it("a task starting on its due day falls on that day only", () => {
    const item = task("2024-05-01", { startAt: "2024-05-01" });
    expect(isRangeTask(item)).toBe(false);
    expect([occursOn(item, "2024-04-30"), occursOn(item, "2024-05-01"), occursOn(item, "2024-05-02")]).toEqual([false, true, false]);
  });

  it("a range task falls on every day of its range", () => {
    const item = task("2024-05-03", { startAt: "2024-05-01" });
    const days = ["2024-04-30", "2024-05-01", "2024-05-02", "2024-05-03", "2024-05-04"];
    expect(days.map((day) => occursOn(item, day))).toEqual([false, true, true, true, false]);
  });
});

describe("setProgress", () => {
  it.each<[string, string, number, number, string]>([
    ["99.6 rounds to 100 and completes", "pending", 99.6, 100, "completed"],
    ["below 100 reopens a completed item", "completed", 40, 40, "pending"],
    ["negative becomes 0", "pending", -5, 0, "pending"],
    ["a half rounds up", "pending", 42.5, 43, "pending"],
    ["above 100 is limited", "pending", 180, 100, "completed"],
  ])("%s", (_name, status, value, progress, newStatus) => {
    const item = task("2024-05-03", { startAt: "2024-05-01", status });
    const changed = setProgress(item, value);
    expect(changed).toMatchObject({ progress, status: newStatus, title: item.title });
    expect(item.status).toBe(status);
  });
});

describe("done state", () => {
  it("toggles a day of a series in and out of completedDates", () => {
    const series = task("2024-05-01", { recurrence: daily, completedDates: ["2024-05-01"] });
    const once = toggleDone(series, "2024-05-02");
    expect(once.completedDates).toEqual(["2024-05-01", "2024-05-02"]);
    expect(isDoneOn(once, "2024-05-02")).toBe(true);
    expect(toggleDone(once, "2024-05-02").completedDates).toEqual(["2024-05-01"]);
    expect(series.completedDates).toEqual(["2024-05-01"]);
  });

  it("drops repeated days and keeps each at its first place", () => {
    const series = task("2024-05-01", { recurrence: daily, completedDates: ["2024-05-03", "2024-05-01", "2024-05-03"] });
    expect(toggleDone(series, "2024-05-01").completedDates).toEqual(["2024-05-03"]);
    expect(toggleDone(series, "2024-05-04").completedDates).toEqual(["2024-05-03", "2024-05-01", "2024-05-04"]);
  });

  it("flips the status of a plain item, done on every day", () => {
    const done = toggleDone(task("2024-05-01"), "2024-06-01");
    expect(done.status).toBe("completed");
    expect(isDoneOn(done, "2030-01-01")).toBe(true);
    expect(toggleDone(done, "2024-05-01").status).toBe("pending");
  });

  it("takes a back-end meeting's done state from the marks", () => {
    const meeting = task("2024-05-01T10:00", { id: "outlook:m1", kind: "meeting", source: "outlook", status: "completed" });
    const marks = new Set(["outlook:m1:2024-05-01"]);
    expect(isItemDone(meeting, "2024-05-01", marks)).toBe(true);
    expect(isItemDone(meeting, "2024-05-02", marks)).toBe(false);
    expect(isItemDone(task("2024-05-01", { status: "completed" }), "2024-05-01", new Set())).toBe(true);
  });
});

describe("overdue and pending", () => {
  const now = new Date(2024, 4, 10, 9, 30);
  it.each<[string, TaskItem, boolean, boolean]>([
    ["pending task due yesterday", task("2024-05-09"), true, true],
    ["pending task due today", task("2024-05-10"), false, true],
    ["pending task due later", task("2024-06-01"), false, true],
    ["completed task due yesterday", task("2024-05-09", { status: "completed" }), false, false],
    ["range task whose due day passed", task("2024-05-09", { startAt: "2024-05-01" }), true, true],
    ["meeting due yesterday", task("2024-05-09T10:00", { kind: "meeting" }), false, false],
    ["back-end item due yesterday", task("2024-05-09", { source: "outlook" }), false, true],
    ["series falling today, not done", task("2024-05-01", { recurrence: daily }), false, true],
    ["series falling today, done today", task("2024-05-01", { recurrence: daily, completedDates: ["2024-05-10"] }), false, false],
    ["series not falling today", task("2024-05-01", { recurrence: rule({ freq: "daily", interval: 2 }) }), false, false],
    ["series that starts later", task("2024-05-20", { recurrence: daily }), false, false],
  ])("%s", (_name, item, overdue, pending) => {
    expect(isOverdue(item, now)).toBe(overdue);
    expect(isPendingTask(item, now)).toBe(pending);
  });
});

describe("itemsOn", () => {
  const items = [
    task("2024-05-10T15:00", { title: "Revisión", kind: "meeting", category: "Personal" }),
    task("2024-05-10T09:30", { title: "Zeta", kind: "meeting" }),
    task("2024-05-10", { title: "ñu" }),
    task("2024-05-10", { title: "Nube" }),
    task("2024-05-10", { title: "árbol" }),
    task("2024-05-11", { title: "Mañana" }),
    task("2024-05-01", { title: "Diaria", recurrence: daily, category: "Personal" }),
  ];

  it("puts tasks in title order before meetings by time", () => {
    expect(itemsOn(items, "2024-05-10", "Todas").map((i) => i.title)).toEqual([
      "árbol",
      "Diaria",
      "Nube",
      "ñu",
      "Zeta",
      "Revisión",
    ]);
  });

  it("keeps one category", () => {
    expect(itemsOn(items, "2024-05-10", "Personal").map((i) => i.title)).toEqual(["Diaria", "Revisión"]);
  });

  // Meetings whose stored date-time holds odd times still order as the locale orders their texts.
  it.each([
    ["2024-05-10T09:30", "2024-05-10T10:00"],
    ["2024-05-10T23:59", "2024-05-10T00:00"],
    ["2024-05-10T9:3", "2024-05-10T10:00"],
    ["2024-05-10Tab:cd", "2024-05-10T10:00"],
    ["2024-05-10T ñ:00", "2024-05-10T n:00"],
    ["2024-05-10T09:30", "2024-05-10T09:30"],
  ])("orders meetings at %s and %s as their times' texts", (a, b) => {
    const first = task(a, { kind: "meeting", title: "Igual" });
    const second = task(b, { kind: "meeting", title: "Igual" });
    expect(Math.sign(compareOnDay(first, second))).toBe(Math.sign(compareText(meetingTime(first), meetingTime(second))));
    expect(Math.sign(compareOnDay(first, task("2024-05-10", { title: "Igual" })))).toBe(Math.sign(compareText(meetingTime(first), "")));
  });
});

describe("compareText", () => {
  // Plain texts are ordered without the collator; they must come out in the collator's order.
  const collator = new Intl.Collator("es");
  const letters = " 0123456789aAbBmMnNzZ";
  let seed = 7;
  const random = (below: number) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % below;
  };
  const text = (longest: number) => Array.from({ length: random(longest + 1) }, () => letters[random(letters.length)]).join("");
  const flipCase = (value: string) => [...value].map((c) => (random(3) === 0 ? (c === c.toUpperCase() ? c.toLowerCase() : c.toUpperCase()) : c)).join("");

  it.each([
    ["Tarea 10", "Tarea 9"],
    ["Tarea", "Tarea 1"],
    ["a", "A"],
    ["Informe", "informe"],
    ["zeta", "Alfa"],
    ["10 a", "1 a"],
    ["", " "],
    ["x", "x"],
    ["ñu", "nu"],
    ["Ágil", "agil"],
    ["a-b", "a b"],
  ])("orders %j and %j as the collator does", (a, b) => {
    expect(Math.sign(compareText(a, b))).toBe(Math.sign(collator.compare(a, b)));
    expect(Math.sign(compareText(b, a))).toBe(Math.sign(collator.compare(b, a)));
  });

  it("orders the items of a day by their titles as compareText does, asked again for the same items", () => {
    const titles = ["Tarea 10", "tarea 9", "Ágil", "agil", "Ñandú", "Nube", "", "Zeta", "zeta", "Informe-final"];
    const items = titles.map((title, i) => task("2024-05-10", { id: `t${i}`, title }));
    for (let round = 0; round < 2; round++) {
      for (const a of items) for (const b of items) expect([a.title, b.title, Math.sign(compareOnDay(a, b))]).toEqual([a.title, b.title, Math.sign(compareText(a.title, b.title))]);
    }
  });

  it("orders thousands of plain texts as the collator does", () => {
    const wrong: [string, string][] = [];
    for (let i = 0; i < 20_000; i++) {
      const a = text(6);
      const b = i % 3 === 0 ? flipCase(a) : i % 3 === 1 ? a.slice(0, random(a.length + 1)) + text(2) : text(6);
      if (Math.sign(compareText(a, b)) !== Math.sign(collator.compare(a, b))) wrong.push([a, b]);
    }
    expect(wrong).toEqual([]);
  });
});

describe("gantt", () => {
  const a = task("2024-05-03", { id: "A", title: "A", startAt: "2024-05-01" });
  const b = task("2024-05-05", { id: "B", title: "B", startAt: "2024-05-03" });
  const c = task("2024-05-06", { id: "C", title: "C", startAt: "2024-05-04" });
  const long = task("2024-05-20", { id: "L", title: "L", startAt: "2024-04-20" });

  it("opens a lane only where the earlier lanes are still busy", () => {
    expect(Object.fromEntries(ganttLanes([c, b, a]))).toEqual({ A: 0, B: 1, C: 0 });
    expect(Object.fromEntries(ganttLanes([long, a, b, c]))).toEqual({ L: 0, A: 1, B: 2, C: 1 });
  });

  const week = ["2024-05-06", "2024-05-07", "2024-05-08", "2024-05-09", "2024-05-10", "2024-05-11", "2024-05-12"];
  it("cuts each task to the row", () => {
    const lanes = new Map([["L", 1], ["C", 0]]);
    const segments = ganttSegments(week, [long, a, c], lanes);
    expect(segments.map(({ task: t, ...rest }) => ({ id: t.id, ...rest }))).toEqual([
      { id: "C", colStart: 0, span: 1, isStart: false, isEnd: true, lane: 0 },
      { id: "L", colStart: 0, span: 7, isStart: false, isEnd: false, lane: 1 },
    ]);
    expect(laneCount(segments)).toBe(2);
  });

  it("marks a task inside the row as starting and ending there", () => {
    const inside = task("2024-05-09", { id: "I", startAt: "2024-05-07" });
    expect(ganttSegments(week, [inside], new Map())).toEqual([
      { task: inside, colStart: 1, span: 3, isStart: true, isEnd: true, lane: 0 },
    ]);
    expect(ganttSegments([], [inside], new Map())).toEqual([]);
    expect(laneCount([])).toBe(0);
  });

  it("cuts days into rows of seven", () => {
    const days = Array.from({ length: 15 }, (_, i) => i);
    expect(weekRows(days).map((row) => row.length)).toEqual([7, 7, 1]);
  });
});
