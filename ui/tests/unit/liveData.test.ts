import { describe, expect, it } from "vitest";
import {
  applyMeetings,
  applyRemote,
  changeProgress,
  createLiveStore,
  deleteItem,
  moveItemToDay,
  saveItem,
  toggleItemDone,
  type LiveData,
} from "../../src/model/liveData";
import { normalizeTask } from "../../src/model/items";
import { defaultSettings } from "../../src/model/settings";
import { rule, task } from "./fixtures";

function data(fields: Partial<LiveData> = {}): LiveData {
  return { tasks: [], settings: defaultSettings(), outlookDone: [], meetingEvents: [], mailAccounts: [], meetingItems: [], ...fields };
}

const meeting = { id: "m1", subject: "Revisión", start: "2024-05-02T10:00", location: "", link: "", category: "", account: "" };

describe("the live store", () => {
  it("applies each change to the latest value and tells every subscriber new and previous", () => {
    const store = createLiveStore(data({ tasks: [task("2024-05-02", { id: "a", title: "A" })] }));
    const seen: [number, number][] = [];
    store.subscribe((state, previous) => seen.push([previous.tasks.length, state.tasks.length]));
    // A change made by a subscriber while others are told waits its turn and is not lost.
    const stop = store.subscribe((state) => {
      if (state.tasks.length === 2) store.update(saveItem(task("2024-05-03", { id: "c", title: "C" })));
    });
    store.update(saveItem(task("2024-05-02", { id: "b", title: "B" })));
    stop();
    expect(store.getState().tasks.map((t) => t.id)).toEqual(["a", "b", "c"]);
    expect(seen).toEqual([
      [1, 2],
      [2, 3],
    ]);
  });

  it("tells no one of a change that makes nothing new", () => {
    const store = createLiveStore(data());
    let calls = 0;
    store.subscribe(() => calls++);
    store.update(saveItem(task("2024-05-02", { id: "x", title: "   " })));
    store.update(deleteItem("nobody"));
    store.update(toggleItemDone("nobody", "2024-05-02"));
    store.update(changeProgress("nobody", 50));
    expect(calls).toBe(0);
  });
});

describe("the named changes", () => {
  const range = task("2024-05-03", { id: "r", title: "Rango", startAt: "2024-05-01" });
  const at1430 = task("2024-05-02T14:30", { id: "m", title: "Reunión", kind: "meeting" });
  const untimed = task("2024-05-02", { id: "u", title: "Sin hora", kind: "meeting" });
  const plain = task("2024-05-02", { id: "p", title: "Tarea" });

  it.each([
    ["a range task keeps its length", range, "2024-05-10", { startAt: "2024-05-10", dueAt: "2024-05-12" }],
    ["a range task across the clock change", range, "2024-10-26", { startAt: "2024-10-26", dueAt: "2024-10-28" }],
    ["a range task moved back across a month end", range, "2024-04-29", { startAt: "2024-04-29", dueAt: "2024-05-01" }],
    ["a meeting keeps its time", at1430, "2024-05-20", { dueAt: "2024-05-20T14:30" }],
    ["a meeting without a time gets 09:00", untimed, "2024-05-20", { dueAt: "2024-05-20T09:00" }],
    ["a plain task takes the day", plain, new Date(2024, 4, 20), { dueAt: "2024-05-20" }],
  ])("moving to a day: %s", (_name, item, day, expected) => {
    const store = createLiveStore(data({ tasks: [item] }));
    store.update(moveItemToDay(item.id, day));
    expect(store.getState().tasks[0]).toEqual({ ...item, ...expected });
  });

  it("never moves a meeting of the back end", () => {
    const store = createLiveStore(data());
    store.update(applyMeetings([meeting]));
    store.update(moveItemToDay("outlook:m1", "2024-05-20"));
    expect(store.getState().meetingItems[0]!.dueAt).toBe("2024-05-02T10:00");
  });

  it("marks a meeting of the back end by its mark and a task by its own fields", () => {
    const daily = task("2024-05-01", { id: "d", title: "Diaria", recurrence: rule({ freq: "daily" }) });
    const store = createLiveStore(data({ tasks: [plain, daily] }));
    store.update(applyMeetings([meeting]));
    store.update(toggleItemDone("outlook:m1", "2024-05-02"));
    store.update(toggleItemDone("p", "2024-05-02"));
    store.update(toggleItemDone("d", "2024-05-02"));
    expect(store.getState().outlookDone).toEqual(["outlook:m1:2024-05-02"]);
    expect(store.getState().tasks.map((t) => [t.status, t.completedDates])).toEqual([
      ["completed", []],
      ["pending", ["2024-05-02"]],
    ]);
    store.update(toggleItemDone("outlook:m1", "2024-05-02"));
    expect(store.getState().outlookDone).toEqual([]);
  });

  it("saves new items at the end, replaces known ones and deletes by id", () => {
    const store = createLiveStore(data({ tasks: [plain, range] }));
    store.update(saveItem({ ...plain, title: "Cambiada" }));
    store.update(saveItem(task("2024-05-09", { id: "n", title: "Nueva" })));
    store.update(changeProgress("r", 100));
    store.update(deleteItem("p"));
    expect(store.getState().tasks.map((t) => [t.id, t.title, t.status])).toEqual([
      ["r", "Rango", "completed"],
      ["n", "Nueva", "pending"],
    ]);
  });

  it("reads the tasks the cloud sends as stored tasks are read", () => {
    const store = createLiveStore(data());
    store.update(applyRemote({ tasks: [{ id: "c", title: "Nube", dueAt: "2024-05-02" }, null] as never, outlookDone: ["x:2024-05-02"] }));
    expect(store.getState().tasks).toEqual([
      { id: "c", kind: "task", title: "Nube", dueAt: "2024-05-02", recurrence: rule({}), repeatEvery: 0, completedDates: [] },
    ]);
    expect(store.getState().outlookDone).toEqual(["x:2024-05-02"]);
  });

  it("keeps the tasks it holds, and those read already, as the very same objects", () => {
    const kept = task("2024-05-02", { id: "a", title: "A" });
    const read = normalizeTask({ id: "c", title: "C", dueAt: "2024-05-04" });
    const store = createLiveStore(data({ tasks: [kept] }));
    store.update(applyRemote({ tasks: [kept, { id: "b", title: "B", dueAt: "2024-05-03" }, read] as never }));
    const [first, second, third] = store.getState().tasks;
    expect(first).toBe(kept);
    expect(second).toMatchObject({ id: "b", kind: "task", repeatEvery: 0 });
    expect(third).toBe(read);
  });
});
