import { describe, expect, it } from "vitest";
import { occursOn } from "../../src/model/dayRules";
import {
  matchesRule,
  normalizeRecurrence,
  occurrenceIndex,
  recurrenceSummary,
  repeatEveryText,
} from "../../src/model/recurrence";
import type { Recurrence } from "../../src/model/records";
import { rule, task } from "./fixtures";

/** The days of [from, to] on which a series starting on `first` occurs. */
function occurrences(first: string, recurrence: Recurrence, from: string, to: string): string[] {
  const item = task(first, { recurrence });
  const days: string[] = [];
  const day = new Date(`${from}T12:00:00`);
  for (; day <= new Date(`${to}T12:00:00`); day.setDate(day.getDate() + 1)) {
    const text = `${day.getFullYear()}-${String(day.getMonth() + 1).padStart(2, "0")}-${String(day.getDate()).padStart(2, "0")}`;
    if (occursOn(item, text)) days.push(text);
  }
  return days;
}

describe("occurrences of a series", () => {
  // 2024-05-02 is a Thursday, 2024-05-07 a Tuesday, 2024-01-31 a Wednesday.
  it.each<[string, string, Recurrence, string, string, string[]]>([
    ["daily every 3 days", "2024-05-02", rule({ freq: "daily", interval: 3 }), "2024-04-28", "2024-05-10", ["2024-05-02", "2024-05-05", "2024-05-08"]],
    ["daily across the spring clock change", "2024-03-30", rule({ freq: "daily", interval: 1, end: "count", count: 3 }), "2024-03-29", "2024-04-02", ["2024-03-30", "2024-03-31", "2024-04-01"]],
    ["daily across the autumn clock change", "2024-10-26", rule({ freq: "daily", interval: 2 }), "2024-10-26", "2024-10-31", ["2024-10-26", "2024-10-28", "2024-10-30"]],
    ["every other week from a Thursday, Monday and Wednesday", "2024-05-02", rule({ freq: "weekly", interval: 2, weekdays: [1, 3] }), "2024-05-02", "2024-05-19", ["2024-05-13", "2024-05-15"]],
    ["weekly Monday and Wednesday, 3 times, from a Tuesday", "2024-05-07", rule({ freq: "weekly", weekdays: [1, 3], end: "count", count: 3 }), "2024-05-01", "2024-05-31", ["2024-05-08", "2024-05-13", "2024-05-15"]],
    ["weekly without weekdays takes the first day's", "2024-05-07", rule({ freq: "weekly", weekdays: [] }), "2024-05-01", "2024-05-22", ["2024-05-07", "2024-05-14", "2024-05-21"]],
    ["weekly Sunday belongs to the week before the next Monday", "2024-05-06", rule({ freq: "weekly", interval: 2, weekdays: [0, 1] }), "2024-05-06", "2024-05-20", ["2024-05-06", "2024-05-12", "2024-05-20"]],
    ["monthly on the 31st, 3 periods", "2024-01-31", rule({ freq: "monthly", end: "count", count: 3 }), "2024-01-01", "2024-12-31", ["2024-01-31", "2024-03-31"]],
    ["monthly on the 31st, no end", "2024-01-31", rule({ freq: "monthly" }), "2024-01-01", "2024-08-31", ["2024-01-31", "2024-03-31", "2024-05-31", "2024-07-31", "2024-08-31"]],
    ["every 2 months", "2024-01-15", rule({ freq: "monthly", interval: 2 }), "2024-01-01", "2024-06-30", ["2024-01-15", "2024-03-15", "2024-05-15"]],
    ["until a day with an occurrence keeps it", "2024-05-02", rule({ freq: "daily", end: "until", until: "2024-05-04" }), "2024-05-01", "2024-05-08", ["2024-05-02", "2024-05-03", "2024-05-04"]],
    ["count without a count never ends", "2024-05-02", rule({ freq: "daily", interval: 2, end: "count" }), "2024-05-02", "2024-05-08", ["2024-05-02", "2024-05-04", "2024-05-06", "2024-05-08"]],
    ["until without a day never ends", "2024-05-02", rule({ freq: "daily", interval: 2, end: "until", until: "" }), "2024-05-02", "2024-05-08", ["2024-05-02", "2024-05-04", "2024-05-06", "2024-05-08"]],
    ["a zero interval counts as 1", "2024-05-02", rule({ freq: "daily", interval: 0 }), "2024-05-01", "2024-05-04", ["2024-05-02", "2024-05-03", "2024-05-04"]],
    ["an unknown frequency falls on no day", "2024-05-02", rule({ freq: "yearly" }), "2024-05-01", "2024-05-08", []],
  ])("%s", (_name, first, recurrence, from, to, expected) => {
    expect(occurrences(first, recurrence, from, to)).toEqual(expected);
  });

  it("ignores startAt for a series: nothing before its due day", () => {
    const item = task("2024-05-10", { startAt: "2024-05-01", recurrence: rule({ freq: "daily" }) });
    expect(occursOn(item, "2024-05-05")).toBe(false);
    expect(occursOn(item, "2024-05-10")).toBe(true);
  });
});

describe("occurrenceIndex", () => {
  const weekly = normalizeRecurrence(rule({ freq: "weekly", weekdays: [3, 1] }), "2024-05-07");
  it.each<[string, Recurrence, string, string, number]>([
    ["daily by the interval", rule({ freq: "daily", interval: 3 }), "2024-05-02", "2024-05-11", 3],
    ["monthly counts months without the day", rule({ freq: "monthly" }), "2024-01-31", "2024-03-31", 2],
    ["monthly by the interval", rule({ freq: "monthly", interval: 2 }), "2024-01-15", "2024-05-15", 2],
    ["weekly in the first week", weekly, "2024-05-07", "2024-05-08", 0],
    ["weekly in the next week, Monday", weekly, "2024-05-07", "2024-05-13", 1],
    ["weekly in the next week, Wednesday", weekly, "2024-05-07", "2024-05-15", 2],
    ["weekly two weeks on", weekly, "2024-05-07", "2024-05-20", 3],
    ["weekly every 2 weeks, second period", rule({ freq: "weekly", interval: 2, weekdays: [1, 3] }), "2024-05-06", "2024-05-22", 3],
    ["an unknown frequency", rule({ freq: "yearly" }), "2024-05-02", "2024-05-20", 0],
  ])("%s", (_name, recurrence, first, day, expected) => {
    expect(matchesRule(recurrence, first, day) || recurrence.freq === "yearly").toBe(true);
    expect(occurrenceIndex(recurrence, first, day)).toBe(expected);
  });
});

describe("normalizeRecurrence", () => {
  it.each<[string, Recurrence | undefined, Partial<Recurrence>]>([
    ["no rule gives the default", undefined, { freq: "none", interval: 1, weekdays: [], end: "never" }],
    ["a fractional interval keeps its whole part", rule({ freq: "daily", interval: 2.7 }), { interval: 2 }],
    ["a negative interval becomes 1", rule({ freq: "daily", interval: -3 }), { interval: 1 }],
    ["weekdays that are not a list become none", { ...rule({ freq: "daily" }), weekdays: "1" as unknown as number[] }, { weekdays: [] }],
    ["a weekly rule without weekdays takes the first day's (a Tuesday)", rule({ freq: "weekly" }), { weekdays: [2] }],
    ["other fields stay", rule({ freq: "daily", end: "until", until: "2024-06-01" }), { end: "until", until: "2024-06-01" }],
  ])("%s", (_name, input, expected) => {
    expect(normalizeRecurrence(input, "2024-05-07")).toMatchObject(expected);
  });
});

describe("recurrenceSummary", () => {
  it.each<[Recurrence | undefined, string]>([
    [undefined, ""],
    [rule({ freq: "none" }), ""],
    [rule({ freq: "daily" }), "Cada día"],
    [rule({ freq: "weekly", weekdays: [] }), "Cada semana"],
    [rule({ freq: "monthly", interval: 0 }), "Cada mes"],
    [rule({ freq: "daily", interval: 3 }), "Cada 3 días"],
    [rule({ freq: "monthly", interval: 2 }), "Cada 2 meses"],
    [rule({ freq: "weekly", interval: 2, weekdays: [0, 1], end: "count", count: 5 }), "Cada 2 semanas (L, D) · 5 veces"],
    [rule({ freq: "weekly", weekdays: [6, 3, 5, 4, 2] }), "Cada semana (M, X, J, V, S)"],
    [rule({ freq: "daily", end: "count", count: 1 }), "Cada día · 1 veces"],
    [rule({ freq: "daily", end: "count", count: 0 }), "Cada día"],
    [rule({ freq: "daily", end: "until", until: "2024-06-30" }), "Cada día · hasta 2024-06-30"],
    [rule({ freq: "daily", weekdays: [1], end: "never", count: 4, until: "2024-06-30" }), "Cada día"],
  ])("%j gives %s", (input, expected) => {
    expect(recurrenceSummary(input)).toBe(expected);
  });
});

describe("repeatEveryText", () => {
  it.each([
    [0, ""],
    [-5, ""],
    [5, "cada 5 min"],
    [59, "cada 59 min"],
    [60, "cada 1 h"],
    [90, "cada 1.5 h"],
    [120, "cada 2 h"],
  ])("%d minutes gives %j", (minutes, expected) => {
    expect(repeatEveryText(minutes)).toBe(expected);
  });
});
