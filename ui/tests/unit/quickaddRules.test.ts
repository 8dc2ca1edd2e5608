import { describe, expect, it } from "vitest";
import {
  baseDay,
  blankItem,
  canSave,
  switchKind,
  withMeetingDay,
  withMeetingTime,
} from "../../src/quickadd/quickaddRules";
import { rule, task } from "./fixtures";

const CATEGORIES = [
  { id: "Casa", name: "Casa", color: "#0ea5a3", icon: "home" },
  { id: "Empresa", name: "Empresa", color: "#4f72e8", icon: "briefcase" },
];

describe("the blank item", () => {
  it("is a pending task due on the day it was made, in the first category", () => {
    const now = new Date(2025, 2, 4, 23, 59, 30);
    const item = blankItem(CATEGORIES, now);
    expect(item).toEqual({
      id: item.id,
      kind: "task",
      title: "",
      notes: "",
      category: "Casa",
      dueAt: "2025-03-04",
      recurrence: { freq: "none", interval: 1, weekdays: [], end: "never" },
      repeatEvery: 0,
      status: "pending",
      completedDates: [],
      createdAt: now.toISOString(),
    });
    expect(item.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(blankItem(CATEGORIES, now).id).not.toBe(item.id);
  });

  it("has no category without categories", () => {
    expect(blankItem([], new Date(2025, 2, 4)).category).toBe("");
  });
});

describe("the kind switch", () => {
  const ranged = task("2025-03-06", { startAt: "2025-03-04", progress: 30, recurrence: rule({ freq: "daily" }), link: "https://x.example" });

  it("to a meeting puts the time on the day, 09:00 for a plain day, and keeps every other field", () => {
    expect(switchKind(ranged, "meeting")).toEqual({ ...ranged, kind: "meeting", dueAt: "2025-03-06T09:00" });
  });

  it("back to a task keeps the day and drops the time", () => {
    const meeting = task("2025-03-06T14:30", { kind: "meeting" });
    expect(switchKind(meeting, "task")).toEqual({ ...meeting, kind: "task", dueAt: "2025-03-06" });
  });

  it("to the kind already set changes nothing", () => {
    expect(switchKind(ranged, "task")).toBe(ranged);
  });
});

describe("a meeting's day and time", () => {
  const meeting = task("2025-03-06T14:30", { kind: "meeting" });

  it.each([
    ["a new day keeps the time", () => withMeetingDay(meeting, "2025-03-10"), "2025-03-10T14:30"],
    ["an emptied day changes nothing", () => withMeetingDay(meeting, ""), "2025-03-06T14:30"],
    ["a new time keeps the day", () => withMeetingTime(meeting, "08:05"), "2025-03-06T08:05"],
    ["an emptied time changes nothing", () => withMeetingTime(meeting, ""), "2025-03-06T14:30"],
    ["a day on a meeting without a time takes 09:00", () => withMeetingDay(task("2025-03-06", { kind: "meeting" }), "2025-03-07"), "2025-03-07T09:00"],
  ])("%s", (_name, edit, dueAt) => {
    expect(edit().dueAt).toBe(dueAt);
  });

  it("gives the recurrence fields local midnight of its day", () => {
    expect(baseDay(meeting)).toEqual(new Date(2025, 2, 6));
  });
});

describe("saving", () => {
  it.each([
    ["", false],
    ["   ", false],
    ["\t\n", false],
    [" Llamar ", true],
  ])("title %j may be saved: %s", (title, saves) => {
    expect(canSave(task("2025-03-04", { title }))).toBe(saves);
  });
});
