import { bench, describe } from "vitest";
import { compareText, itemsOn, meetingTime, occursOn } from "../../ui/src/model/dayRules";
import { defaultRecurrence } from "../../ui/src/model/recurrence";
import type { TaskItem } from "../../ui/src/model/records";

// The month grid's work: the items of each of its 42 days over 5,000 stored items (plain tasks,
// ranges, recurring tasks and meetings). The peer is the same grid with the day handed to every
// rule as a moment, so each item formats it again; the goal is under 60 ms for the grid.

const FIRST = new Date(2024, 4, 27);

function items(count: number): TaskItem[] {
  const list: TaskItem[] = [];
  for (let i = 0; i < count; i++) {
    const due = new Date(2024, 0, 1 + (i % 300));
    const dueAt = `${due.getFullYear()}-${String(due.getMonth() + 1).padStart(2, "0")}-${String(due.getDate()).padStart(2, "0")}`;
    const base: TaskItem = {
      id: `t${i}`,
      kind: "task",
      title: `Tarea ${i}`,
      notes: "",
      category: ["Empresa", "Estudios", "Personal"][i % 3]!,
      dueAt,
      recurrence: defaultRecurrence(),
      repeatEvery: 0,
      status: "pending",
      completedDates: [],
      createdAt: "2024-01-01T00:00:00.000Z",
    };
    if (i % 20 === 0) list.push({ ...base, kind: "meeting", dueAt: `${dueAt}T${String(8 + (i % 9)).padStart(2, "0")}:30` });
    else if (i % 10 === 1) list.push({ ...base, recurrence: { ...defaultRecurrence(), freq: ["daily", "weekly", "monthly"][i % 3]!, weekdays: [1, 3] } });
    else if (i % 7 === 2) list.push({ ...base, startAt: "2023-12-20" });
    else list.push(base);
  }
  return list;
}

const grid = Array.from({ length: 42 }, (_, i) => new Date(FIRST.getFullYear(), FIRST.getMonth(), FIRST.getDate() + i));
const stored = items(5_000);

describe("a 42-day month grid over 5,000 items", () => {
  bench("items of each day, the day as its text once", () => {
    for (const day of grid) itemsOn(stored, day, "Todas");
  });

  bench("peer: every rule handed the day as a moment", () => {
    for (const day of grid) {
      stored
        .filter((item) => occursOn(item, day))
        .sort((a, b) => compareText(meetingTime(a), meetingTime(b)) || compareText(a.title, b.title));
    }
  });
});
