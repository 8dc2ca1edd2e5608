import { describe, expect, it } from "vitest";
import { monthDays } from "../../src/model/calendar";
import { DayIndex, itemsOnDay } from "../../src/model/dayIndex";
import { ALL_CATEGORIES, inCategory, isRangeTask, itemsOn } from "../../src/model/dayRules";
import type { TaskItem } from "../../src/model/records";
import { rule, task } from "./fixtures";

const week = ["2024-05-06", "2024-05-07", "2024-05-08", "2024-05-09", "2024-05-10", "2024-05-11", "2024-05-12"];

const items: TaskItem[] = [
  task("2024-05-07", { id: "plain", title: "Zeta" }),
  task("2024-05-07", { id: "second", title: "alfa" }),
  task("2024-05-07T09:30", { id: "late", kind: "meeting", title: "Reunión" }),
  task("2024-05-07T08:00", { id: "early", kind: "meeting", title: "Temprano" }),
  task("2024-05-01", { id: "daily", title: "Diaria", recurrence: rule({ freq: "daily" }) }),
  task("2024-05-06", { id: "weekly", title: "Lunes y miércoles", category: "Personal", recurrence: rule({ freq: "weekly", weekdays: [1, 3] }) }),
  task("2024-05-09", { id: "range", title: "Tramo", startAt: "2024-05-05" }),
  task("2024-04-30", { id: "before", title: "Fuera" }),
  task("2024-05-12", { id: "personal", title: "Domingo", category: "Personal" }),
];

// Items the table of days must not get wrong: a range longer than it tables, one whose start
// follows its due day, unreadable days, a series with an end, the same object twice.
const plain = task("2024-05-08", { id: "twice", title: "Dos veces" });
const edges: TaskItem[] = [
  ...items,
  task("2024-08-01", { id: "long", title: "Largo", startAt: "2024-02-01" }),
  task("2024-05-06", { id: "backwards", title: "Al revés", startAt: "2024-05-09" }),
  task("2024-13-40", { id: "unreadable", title: "Ilegible" }),
  task("2024-05-08", { id: "bad-start", title: "Inicio ilegible", startAt: "mañana" }),
  task("2024-05-02", { id: "counted", title: "Tres veces", recurrence: rule({ freq: "daily", end: "count", count: 8 }) }),
  plain,
  plain,
];

describe("the day index", () => {
  it.each([ALL_CATEGORIES, "Personal"])("answers what itemsOn answers on every day of a month (category %s)", (category) => {
    for (const day of monthDays("2024-05-15")) expect(itemsOnDay(edges, day, category)).toEqual(itemsOn(edges, day, category));
    const index = new DayIndex(monthDays("2024-05-15"), (item) => inCategory(item, category));
    expect(index.itemsByDay(edges)).toEqual(monthDays("2024-05-15").map((day) => itemsOn(edges, day, category)));
  });

  it.each([ALL_CATEGORIES, "Personal"])("gives each day the items itemsOn gives, without range tasks (category %s)", (category) => {
    const index = new DayIndex(week, (item) => inCategory(item, category) && !isRangeTask(item));
    const expected = week.map((day) => itemsOn(items, day, category).filter((item) => !isRangeTask(item)));
    expect(index.itemsByDay(items)).toEqual(expected);
  });

  it("keeps the lists of the days a change did not touch, and sees a changed item anew", () => {
    const index = new DayIndex(week, () => true);
    const before = index.itemsByDay(items);
    const moved = { ...items[0]!, dueAt: "2024-05-10" };
    const after = index.itemsByDay([moved, ...items.slice(1)]);
    expect(after[1]!.map((item) => item.id)).not.toContain("plain");
    expect(after[4]!.map((item) => item.id)).toContain("plain");
    // Monday, Wednesday and the weekend hold the same items as before: the very same lists.
    for (const i of [0, 2, 3, 5, 6]) expect(after[i]).toBe(before[i]);
    expect(after[1]).not.toBe(before[1]);
  });

  it("answers alike for lists made from the one before by the live data's changes", () => {
    // Each list is made from the previous one as the changes make them: an item replaced (moved,
    // made recurring, made a long range, made unreadable), appended or deleted.
    const month = monthDays("2024-05-15");
    const index = new DayIndex(month, () => true);
    const variants = (item: TaskItem, step: number): TaskItem[] => [
      { ...item, dueAt: month[(step * 7) % month.length]! },
      { ...item, startAt: month[step % 10]!, dueAt: month[(step % 10) + 3]! },
      { ...item, recurrence: rule({ freq: "weekly", weekdays: [step % 7] }) },
      { ...item, startAt: "2024-01-01", dueAt: "2024-09-01" },
      { ...item, dueAt: "nunca" },
      { ...item, recurrence: rule({ freq: "none" }), dueAt: month[step % month.length]! },
    ];
    let list: TaskItem[] = [...edges];
    for (let step = 0; step < 40; step++) {
      const position = (step * 5) % list.length;
      if (step % 9 === 4) list = [...list, task(month[step % month.length]!, { id: `new${step}`, title: `Nueva ${step}` })];
      else if (step % 11 === 10) list = list.filter((_, i) => i !== position);
      else list = list.map((item, i) => (i === position ? variants(item, step)[step % 6]! : item));
      const expected = month.map((day) => itemsOn(list, day, ALL_CATEGORIES));
      const ids = (days: readonly (readonly TaskItem[])[]) => days.map((dayItems) => dayItems.map((item) => item.id).join(" "));
      expect([step, ids(month.map((day) => itemsOnDay(list, day, ALL_CATEGORIES)))]).toEqual([step, ids(expected)]);
      expect([step, ids(index.itemsByDay(list))]).toEqual([step, ids(expected)]);
    }
  });
});
