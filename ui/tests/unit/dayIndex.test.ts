import { describe, expect, it } from "vitest";
import { DayIndex } from "../../src/model/dayIndex";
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

describe("the day index", () => {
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
});
