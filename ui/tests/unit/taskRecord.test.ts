import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import {
  clampedProgress,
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
  totalDays,
} from "../../src/model/dayRules";
import { ganttLanes, ganttSegments } from "../../src/model/gantt";
import { recurrenceSummary } from "../../src/model/recurrence";
import { reminderArgs } from "../../src/model/reminderPayload";
import type { TaskItem } from "../../src/model/records";
import { defaultSettings } from "../../src/model/settings";
import { parseTask, settingsRecord, taskText } from "../../src/model/taskRecord";
import { task } from "./fixtures";

// Records as a store or another device may hold them: each must go through every rule without a
// throw, both as stored and once read through the store's boundary.
const MALFORMED: [string, Record<string, unknown>][] = [
  ["no title", { id: "a", kind: "task", dueAt: "2024-05-02" }],
  ["a numeric title", { id: "b", title: 42, dueAt: "2024-05-02" }],
  ["no due day", { id: "c", title: "Sin día" }],
  ["a numeric due day", { id: "d", title: "Número", dueAt: 20240502 }],
  ["a due day that is no date", { id: "e", title: "Texto", dueAt: "mañana" }],
  ["an impossible date", { id: "f", title: "Febrero", dueAt: "2024-02-30" }],
  ["a start that is an object", { id: "g", title: "Rango", dueAt: "2024-05-05", startAt: { day: 1 } }],
  ["a rule that is a text", { id: "h", title: "Regla", dueAt: "2024-05-02", recurrence: "weekly" }],
  ["a rule with members of the wrong type", {
    id: "i", title: "Regla rota", dueAt: "2024-05-02",
    recurrence: { freq: "weekly", interval: "x", weekdays: "1,3", end: 5, until: 7, count: "3" },
  }],
  ["done days that are a text", { id: "j", title: "Hecho", dueAt: "2024-05-02", recurrence: { freq: "daily" }, completedDates: "2024-05-02" }],
  ["progress as a text", { id: "k", title: "Avance", startAt: "2024-05-01", dueAt: "2024-05-04", progress: "50" }],
  ["a null everywhere", { id: null, kind: null, title: null, dueAt: null, startAt: null, recurrence: null, status: null, completedDates: null }],
  ["nothing at all", {}],
];

function everyRule(item: TaskItem): unknown[] {
  const day = "2024-05-02";
  return [
    occursOn(item, day),
    occursOn(item, new Date(2024, 4, 2)),
    isDoneOn(item, day),
    isItemDone(item, day, new Set()),
    toggleDone(item, day),
    rangeStatus(item, day),
    setProgress(item, 30),
    clampedProgress(item),
    totalDays(item),
    isRangeTask(item),
    isOverdue(item, day),
    isPendingTask(item, day),
    meetingTime(item),
    recurrenceSummary(item.recurrence),
    itemsOn([item, task(day, { title: "Bien" })], day, "Todas"),
    ganttSegments([day, "2024-05-03"], [item], ganttLanes([item])),
    reminderArgs([item], defaultSettings(), []),
  ];
}

describe("malformed stored tasks", () => {
  it.each(MALFORMED)("%s: every rule answers, as stored and once parsed", (_name, record) => {
    const stored = record as unknown as TaskItem;
    expect(() => everyRule(stored)).not.toThrow();
    const parsed = parseTask(record);
    expect(parsed).toBeDefined();
    expect(() => everyRule(parsed!)).not.toThrow();
  });

  it("places an item without a readable due day on no day, and never as overdue", () => {
    for (const [, record] of MALFORMED.filter(([name]) => /due day|date|null|nothing/.test(name))) {
      const item = parseTask(record)!;
      expect([occursOn(item, "2024-05-02"), isOverdue(item, "2099-01-01")]).toEqual([false, false]);
    }
  });

  it("reads a wrong-typed member as absent and keeps the members it does not know", () => {
    const parsed = parseTask({
      id: "x",
      title: 42,
      dueAt: "2024-05-02",
      progress: "50",
      recurrence: "weekly",
      completedDates: ["2024-05-01", 3],
      repeatEvery: "15",
      color: "#fff",
      extra: { nested: [1] },
    });
    expect(parsed).toEqual({
      id: "x",
      kind: "task",
      dueAt: "2024-05-02",
      recurrence: { freq: "none", interval: 1, weekdays: [], end: "never" },
      repeatEvery: 0,
      completedDates: ["2024-05-01"],
      color: "#fff",
      extra: { nested: [1] },
    });
    expect([null, "task", 3, []].map(parseTask)).toEqual([undefined, undefined, undefined, undefined]);
  });

  it("keeps a stored \"__proto__\" member as a member, never as the task's prototype", () => {
    const parsed = parseTask(JSON.parse('{"__proto__": {"status": "completed"}, "id": "p", "dueAt": "2024-05-02"}'))!;
    expect(Object.getPrototypeOf(parsed)).toBe(Object.prototype);
    expect(parsed.status).toBeUndefined();
    expect(Object.keys(parsed)).toEqual(["__proto__", "id", "dueAt", "kind", "recurrence", "repeatEvery", "completedDates"]);
  });
});

describe("stored text", () => {
  it("is the same for equal tasks whatever order their members were set in", () => {
    const plain = task("2024-05-04", { id: "r", title: "Rango", startAt: "2024-05-01" });
    const viaRule = setProgress({ ...plain, progress: 0 }, 40);
    const written = { zeta: 1, progress: 40, ...plain, alpha: 2 } as TaskItem;
    const reordered = { alpha: 2, ...Object.fromEntries(Object.entries(plain).reverse()), progress: 40, zeta: 1 } as unknown as TaskItem;
    expect(taskText(reordered)).toBe(taskText(written));
    expect(taskText({ ...viaRule, alpha: 2, zeta: 1 } as TaskItem)).toBe(taskText(written));
    expect(Object.keys(JSON.parse(taskText(written)))).toEqual([
      "id", "kind", "title", "notes", "category", "dueAt", "startAt", "progress", "recurrence",
      "repeatEvery", "status", "completedDates", "createdAt", "alpha", "zeta",
    ]);
    const rule = { count: 3, end: "count", freq: "daily", weekdays: [], interval: 1 };
    expect(JSON.parse(taskText({ ...plain, recurrence: rule }))).toMatchObject({ recurrence: rule });
    expect(taskText({ ...plain, recurrence: rule })).toContain('"recurrence":{"freq":"daily","interval":1,"weekdays":[],"end":"count","count":3}');
  });

  it("writes settings and their categories in one order", () => {
    const defaults = defaultSettings();
    const shuffled = Object.fromEntries(Object.entries(defaults).reverse()) as typeof defaults;
    shuffled.categories = defaults.categories.map((c) => ({ icon: c.icon, color: c.color, name: c.name, id: c.id }));
    expect(JSON.stringify(settingsRecord(shuffled))).toBe(JSON.stringify(settingsRecord(defaults)));
    expect(JSON.stringify(settingsRecord(shuffled))).toBe(JSON.stringify(defaults));
  });
});

describe("the model", () => {
  it("imports no UI library, so every window's model stays small", () => {
    const folder = join(import.meta.dirname, "../../src/model");
    const imports = readdirSync(folder).flatMap((file) =>
      [...readFileSync(join(folder, file), "utf8").matchAll(/from "([^"]+)"/g)].map((m) => m[1]!),
    );
    const outside = new Set(imports.filter((name) => !name.startsWith("./")));
    expect([...outside].filter((name) => name !== "date-fns" && !name.startsWith("date-fns/"))).toEqual([]);
  });
});
