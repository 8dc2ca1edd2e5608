import { describe, expect, it } from "vitest";
import {
  dayItems,
  dayProgress,
  monthDays,
  notificationItems,
  pendingCounts,
  stepDay,
  viewTitles,
  weekDays,
  weekdayLabels,
} from "../../src/model/calendar";
import { meetingItem } from "../../src/model/items";
import { rule, task } from "./fixtures";

const TODAY = "2024-05-15";

describe("calendar days", () => {
  it("gives the week from Monday to Sunday, also across a year end", () => {
    expect(weekDays("2024-05-15")).toEqual(["2024-05-13", "2024-05-14", "2024-05-15", "2024-05-16", "2024-05-17", "2024-05-18", "2024-05-19"]);
    expect(weekDays("2025-01-01")[0]).toBe("2024-12-30");
    expect(weekDays("2024-05-19")[0]).toBe("2024-05-13");
  });

  it.each([
    ["2021-02-10", 4, "2021-02-01", "2021-02-28"],
    ["2026-02-10", 5, "2026-01-26", "2026-03-01"],
    ["2025-03-10", 6, "2025-02-24", "2025-04-06"],
  ])("the month of %s has %d whole weeks", (day, rows, first, last) => {
    const days = monthDays(day);
    expect([days.length / 7, days[0], days.at(-1)]).toEqual([rows, first, last]);
  });

  it("labels the weekdays from Monday on", () => {
    expect(weekdayLabels()).toEqual(["lun", "mar", "mié", "jue", "vie", "sáb", "dom"]);
  });
});

describe("navigation", () => {
  it.each([
    ["month", "2024-01-31", 1, "2024-02-29"],
    ["month", "2023-01-31", 1, "2023-02-28"],
    ["month", "2024-03-31", -1, "2024-02-29"],
    ["month", "2024-12-15", 1, "2025-01-15"],
    ["week", "2024-12-30", 1, "2025-01-06"],
    ["week", "2024-03-28", 1, "2024-04-04"],
    ["day", "2024-03-31", -1, "2024-03-30"],
    ["day", "2024-02-28", 1, "2024-02-29"],
  ] as const)("%s view from %s by %d goes to %s", (view, day, direction, expected) => {
    expect(stepDay(view, day, direction)).toBe(expected);
  });

  it("keeps the month's end clamped from one month to the next, never back to the 31st", () => {
    const february = stepDay("month", "2025-01-31", 1);
    expect([february, stepDay("month", february, 1)]).toEqual(["2025-02-28", "2025-03-28"]);
  });
});

describe("the day's items and progress", () => {
  const late = task("2024-05-10", { id: "late", title: "Atrasada", category: "Estudios" });
  const lateOther = task("2024-05-11", { id: "late2", title: "Otra atrasada", category: "Empresa" });
  const todays = task(TODAY, { id: "today", title: "De hoy", category: "Estudios" });
  const done = task(TODAY, { id: "done", title: "Hecha", status: "completed" });
  const meeting = task(`${TODAY}T10:00`, { id: "meet", kind: "meeting", title: "Reunión propia" });
  const backEnd = meetingItem({ id: "m1", subject: "Del calendario", start: `${TODAY}T09:00`, location: "", link: "", category: "", account: "" });
  const items = [late, lateOther, todays, done, meeting, backEnd];

  it("puts the overdue items of the category first on today only", () => {
    expect(dayItems(items, TODAY, "Estudios", TODAY).map((i) => i.id)).toEqual(["late", "today"]);
    expect(dayItems(items, TODAY, "Todas", TODAY).map((i) => i.id)).toEqual(["late", "late2", "today", "done", "outlook:m1", "meet"]);
    expect(dayItems(items, "2024-05-16", "Todas", TODAY)).toEqual([]);
  });

  it("counts the user's own tasks of the day, whatever the filter; meetings never", () => {
    expect(dayProgress([late, todays, done, meeting], TODAY)).toEqual({ done: 1, total: 2, percent: 50 });
    expect(dayProgress([meeting], TODAY)).toEqual({ done: 0, total: 0, percent: 0 });
    const three = [todays, done, task(TODAY, { id: "x", title: "X" })];
    expect(dayProgress(three, TODAY).percent).toBe(33);
  });

  it("counts pending tasks in all and by category, future ones too", () => {
    const daily = task("2024-05-01", { id: "d", title: "Diaria", category: "Personal", recurrence: rule({ freq: "daily" }), completedDates: [TODAY] });
    const future = task("2024-06-01", { id: "f", title: "Futura", category: "Personal" });
    const counts = pendingCounts([late, todays, done, meeting, daily, future], TODAY);
    expect([counts.total, Object.fromEntries(counts.byCategory)]).toEqual([3, { Estudios: 2, Personal: 1 }]);
  });

  it("rings for overdue items and today's items not yet done, meetings included until marked", () => {
    const ring = (marks: string[]) => notificationItems(items, TODAY, new Set(marks)).map(({ item, day }) => `${item.id}@${day}`);
    expect(ring([])).toEqual(["late@2024-05-10", "late2@2024-05-11", "today@2024-05-15", "outlook:m1@2024-05-15", "meet@2024-05-15"]);
    expect(ring(["outlook:m1:2024-05-15"])).not.toContain("outlook:m1@2024-05-15");
  });
});

describe("titles of the top bar", () => {
  it.each([
    ["month", "2025-03-03", "Vista mensual", "Marzo 2025"],
    ["week", "2025-03-05", "Vista semanal", "3 mar – 9 mar"],
    ["week", "2025-09-02", "Vista semanal", "1 sep – 7 sep"],
    ["day", "2025-03-03", "Vista diaria", "Lunes 3 de marzo"],
  ] as const)("%s view on %s", (view, day, eyebrow, title) => {
    expect(viewTitles(view, day)).toEqual({ eyebrow, title });
  });
});
