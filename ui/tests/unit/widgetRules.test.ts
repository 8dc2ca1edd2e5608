import { describe, expect, it } from "vitest";
import { meetingItem } from "../../src/model/items";
import type { MeetingDto, TaskItem } from "../../src/model/records";
import {
  clockParts,
  heroDate,
  pendingText,
  rangeText,
  reloadsStores,
  secondLine,
  startsDrag,
  storedCollapsed,
  storedEdge,
  toggleInView,
  widgetDay,
} from "../../src/widget/widgetRules";
import { rule, task } from "./fixtures";

// Tuesday 4 March 2025, mid-morning.
const TODAY = new Date(2025, 2, 4, 10, 30);

function meeting(fields: Partial<MeetingDto>): TaskItem {
  return meetingItem({ id: "m", subject: "", start: "2025-03-04T09:00", location: "", link: "", category: "", account: "", ...fields });
}

const titles = (items: readonly TaskItem[]) => items.map((item) => item.title);

describe("the stored face and edge", () => {
  it.each([
    ["top", "top"],
    ["bottom", "bottom"],
    ["left", "left"],
    ["right", "right"],
    ["Left", "top"],
    ["", "top"],
    [null, "top"],
  ])("edge %j reads as %s", (stored, edge) => {
    expect(storedEdge(stored)).toBe(edge);
  });

  it.each([
    ["1", true],
    ["0", false],
    ["true", false],
    [null, false],
  ])("collapsed %j reads as %s", (stored, collapsed) => {
    expect(storedCollapsed(stored)).toBe(collapsed);
  });
});

describe("the tab's click or drag", () => {
  it.each([
    [{ x: 3, y: 1 }, false],
    [{ x: -4, y: 0 }, false],
    [{ x: 0, y: 4 }, false],
    [{ x: 3, y: 2 }, true],
    [{ x: -5, y: 0 }, true],
    [{ x: 3, y: -3 }, true],
  ])("a move of %j starts a drag: %s", (offset, drag) => {
    expect(startsDrag({ x: 100, y: 50 }, { x: 100 + offset.x, y: 50 + offset.y })).toBe(drag);
  });
});

describe("when a reload reads the stores", () => {
  it.each([
    ["forced inside the quiet time", true, 1000, true],
    ["not forced inside the quiet time", false, 1800, false],
    ["not forced after the quiet time", false, 1801, true],
  ])("%s", (_name, forced, sinceToggle, reads) => {
    expect(reloadsStores(forced, 50_000 + sinceToggle, 50_000)).toBe(reads);
  });

  it("reads them when nothing was ever toggled", () => {
    expect(reloadsStores(false, Date.now(), 0)).toBe(true);
  });
});

describe("the day list", () => {
  const marks = new Set<string>();

  it("is empty with nothing for today: 0 %, 'Al día'", () => {
    expect(widgetDay([task("2025-03-05")], [], marks, TODAY)).toEqual({
      list: [],
      done: 0,
      pending: [],
      percent: 0,
      pendingText: "Al día",
    });
  });

  it("puts tasks (overdue ones among them) in title order before meetings by time", () => {
    const day = widgetDay(
      [
        task("2025-03-04", { title: "zeta" }),
        task("2025-03-01", { title: "Beta vencida" }),
        task("2025-03-04", { title: "álamo" }),
        task("2025-03-04T11:00", { title: "Reunión tarde", kind: "meeting" }),
      ],
      [meeting({ id: "a", subject: "Temprano", start: "2025-03-04T08:15" }), meeting({ id: "b", subject: "Mañana", start: "2025-03-05T08:00" })],
      marks,
      TODAY,
    );
    expect(titles(day.list)).toEqual(["álamo", "Beta vencida", "zeta", "Temprano", "Reunión tarde"]);
    expect(day.pendingText).toBe("5 pendientes");
  });

  it("leaves out a series that does not fall today; a series is never overdue", () => {
    const weekly = rule({ freq: "weekly", weekdays: [3] });
    const day = widgetDay([task("2025-02-26", { title: "Miércoles", recurrence: weekly })], [], marks, TODAY);
    expect(day.list).toEqual([]);
  });

  it("counts done items: a series by today's date, a back-end meeting by its mark", () => {
    const daily = rule({ freq: "daily" });
    const day = widgetDay(
      [
        task("2025-03-01", { title: "Diaria", recurrence: daily, completedDates: ["2025-03-04"] }),
        task("2025-03-04", { title: "Hecha", status: "completed" }),
        task("2025-03-04", { title: "Abierta" }),
      ],
      [meeting({ id: "x", subject: "Junta" })],
      new Set(["outlook:x:2025-03-04"]),
      TODAY,
    );
    expect(day).toMatchObject({ done: 3, percent: 75, pendingText: "1 pendiente" });
    expect(titles(day.pending)).toEqual(["Abierta"]);
  });

  it("is all done: 100 %, 'Al día'", () => {
    const done = task("2025-03-04", { status: "completed" });
    expect(widgetDay([done, { ...done, id: "2" }, { ...done, id: "3" }], [], marks, TODAY)).toMatchObject({
      done: 3,
      percent: 100,
      pending: [],
      pendingText: "Al día",
    });
  });

  it("rounds the percentage: 1 of 3 is 33, 2 of 3 is 67", () => {
    const open = task("2025-03-04");
    const done = task("2025-03-04", { status: "completed" });
    expect(widgetDay([done, { ...open, id: "b" }, { ...open, id: "c" }], [], marks, TODAY).percent).toBe(33);
    expect(widgetDay([done, { ...done, id: "b" }, { ...open, id: "c" }], [], marks, TODAY).percent).toBe(67);
  });

  it.each([
    [0, "Al día"],
    [1, "1 pendiente"],
    [2, "2 pendientes"],
    [11, "11 pendientes"],
  ])("pending %d reads %s", (count, text) => {
    expect(pendingText(count)).toBe(text);
  });
});

describe("a row's second line", () => {
  const categories = [{ id: "Empresa", name: "Trabajo", color: "#4f72e8", icon: "briefcase" }];

  it.each<[string, TaskItem, object]>([
    ["a meeting: its time", meeting({ start: "2025-03-04T14:05" }), { kind: "meeting", time: "14:05" }],
    ["a meeting without a time: 09:00", task("2025-03-04", { kind: "meeting" }), { kind: "meeting", time: "09:00" }],
    [
      "a range task on its third of five days",
      task("2025-03-06", { startAt: "2025-03-02", progress: 10 }),
      { kind: "range", status: { day: 3, total: 5, expected: 60, behind: true } },
    ],
    [
      "a range task on its delivery day",
      task("2025-03-04", { startAt: "2025-03-01", progress: 100, status: "completed" }),
      { kind: "range", status: { remaining: 0, behind: false } },
    ],
    ["an overdue task: its due day", task("2025-03-01"), { kind: "overdue", text: "Vencida · 1 mar" }],
    ["an overdue range task", task("2025-02-28", { startAt: "2025-02-20" }), { kind: "overdue", text: "Vencida · 28 feb" }],
    ["a task of a known category", task("2025-03-04"), { kind: "plain", recurring: false, category: "Trabajo" }],
    ["a series of an unknown category", task("2025-03-04", { category: "Casa", recurrence: rule({ freq: "daily" }) }), { kind: "plain", recurring: true, category: "Casa" }],
  ])("%s", (_name, item, line) => {
    expect(secondLine(item, TODAY, categories)).toMatchObject(line);
  });

  it.each([
    [{ day: 3, total: 5, remaining: 2, progress: 0, expected: 60, behind: true }, "Día 3/5"],
    [{ day: 5, total: 5, remaining: 0, progress: 0, expected: 100, behind: true }, "Entrega hoy"],
  ])("range %j reads %s", (status, text) => {
    expect(rangeText(status)).toBe(text);
  });
});

describe("the clock and the date", () => {
  it.each([
    [0, 5, { hour: "0", minutes: "05" }],
    [9, 7, { hour: "9", minutes: "07" }],
    [12, 0, { hour: "12", minutes: "00" }],
    [13, 30, { hour: "13", minutes: "30" }],
    [23, 59, { hour: "23", minutes: "59" }],
  ])("%d:%d reads %j", (hours, minutes, parts) => {
    expect(clockParts(new Date(2025, 2, 4, hours, minutes))).toEqual(parts);
  });

  it("writes the date in Spanish", () => {
    expect(heroDate(TODAY)).toBe("martes 4 de marzo");
    expect(heroDate(new Date(2025, 8, 21))).toBe("domingo 21 de septiembre");
  });
});

describe("a done toggle in the widget", () => {
  const tasks = [task("2025-03-04", { id: "t", title: "Informe" }), task("2025-03-01", { id: "d", title: "Serie", recurrence: rule({ freq: "daily" }) })];
  const meetings = [meeting({ id: "x" })];

  it("flips a task's status", () => {
    expect(toggleInView(tasks, meetings, [], "t", TODAY)?.tasks[0]?.status).toBe("completed");
  });

  it("flips a series on today only", () => {
    const once = toggleInView(tasks, meetings, [], "d", TODAY)!;
    expect(once.tasks[1]?.completedDates).toEqual(["2025-03-04"]);
    expect(toggleInView(once.tasks, meetings, [], "d", TODAY)?.tasks[1]?.completedDates).toEqual([]);
  });

  it("flips a back-end meeting's mark of today and leaves the tasks alone", () => {
    const on = toggleInView(tasks, meetings, ["outlook:y:2025-03-04"], "outlook:x", TODAY)!;
    expect(on).toEqual({ tasks, marks: ["outlook:y:2025-03-04", "outlook:x:2025-03-04"] });
    expect(toggleInView(tasks, meetings, on.marks, "outlook:x", TODAY)?.marks).toEqual(["outlook:y:2025-03-04"]);
  });

  it("finds nothing for an unknown id", () => {
    expect(toggleInView(tasks, meetings, [], "nope", TODAY)).toBeUndefined();
  });
});
