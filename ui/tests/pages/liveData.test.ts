import { describe, expect, it } from "vitest";
import type { PageHandle } from "./support/engines";
import { pageSuite } from "./support/pageSuite";

// The main window's live data in the page: loaded from the stores, handed to the reminders,
// changed by the events of the other windows, which the main window alone applies, and kept while
// the storage is full.
const suite = pageSuite();

const stored = [
  { id: "t1", kind: "task", title: "Informe", notes: "", category: "Empresa", dueAt: "2024-05-02", recurrence: { freq: "none", interval: 1, weekdays: [], end: "never" }, repeatEvery: 0, status: "pending", completedDates: [], createdAt: "2024-05-01T08:00:00.000Z" },
  { id: "t2", title: "Sin tipo", dueAt: "2024-05-03", status: "pending", extra: "kept" },
];

const reminderCalls = (page: PageHandle) =>
  page.evaluate(() => window.__bridgeLog.filter((m) => m.cmd === "update_reminders").map((m) => m.args));

// Read in the main window itself: another page of the origin may see its writes a moment later.
const storedTasks = (page: PageHandle) => page.evaluate(() => JSON.parse(localStorage.getItem("quorvel.tasks") ?? "null"));

const POLL = { timeout: 60_000, interval: 100 };

/** The stored task list wherever the page keeps it: the local storage, or IndexedDB behind its mark. */
const storedList = (page: PageHandle) =>
  page.evaluate(async () => {
    const local = localStorage.getItem("quorvel.tasks");
    if (local === null || !local.startsWith('{"storedIn":"indexeddb"')) return local === null ? null : (JSON.parse(local) as { id: string }[]);
    const text = await new Promise<string | undefined>((resolve, reject) => {
      const request = indexedDB.open("quorvel-stores", 1);
      request.onerror = () => reject(request.error);
      request.onsuccess = () => {
        const get = request.result.transaction("texts").objectStore("texts").get("quorvel.tasks");
        get.onsuccess = () => (request.result.close(), resolve(get.result as string | undefined));
        get.onerror = () => reject(get.error);
      };
    });
    return text === undefined ? null : (JSON.parse(text) as { id: string }[]);
  });

async function emitFrom(page: PageHandle, event: string, payload: unknown): Promise<void> {
  await page.evaluate(
    ([name, body]) => {
      void window.webkit!.messageHandlers!.quorvel!.postMessage({ cmd: "plugin:emit", args: { event: name, payload: body } });
    },
    [event, payload] as const,
  );
}

describe("the main window's live data", () => {
  it("sends the stored items to the reminders at start-up, completed as stored tasks are read", async () => {
    await suite.resetStorage({ "quorvel.tasks": JSON.stringify(stored), "quorvel.settings": '{"darkMode":true}' });
    const main = await suite.openWindow("main", { replies: { update_reminders: null } });
    await main.waitFor(() => window.__bridgeLog.some((m) => m.cmd === "update_reminders"));
    const [first] = (await reminderCalls(main)) as { tasks: { id: string; kind: string }[]; settings: Record<string, unknown>; meetingsDone: string[] }[];
    expect(first!.tasks.map((t) => [t.id, t.kind])).toEqual([
      ["t1", "task"],
      ["t2", "task"],
    ]);
    expect(first!.settings).toMatchObject({ darkMode: true, meetingAlertMinutes: 15, workDays: [1, 2, 3, 4, 5] });
    expect(first!.meetingsDone).toEqual([]);
    // The stores are written back once, the unknown member kept.
    expect((await storedTasks(main))[1]).toMatchObject({ id: "t2", kind: "task", extra: "kept" });
    expect(await main.evaluate(() => document.documentElement.dataset.theme)).toBe("dark");
  });

  it("applies the other windows' events to the latest items, stores them and hands them over again", async () => {
    await suite.resetStorage({ "quorvel.tasks": JSON.stringify(stored) });
    const main = await suite.openWindow("main", { replies: { update_reminders: null } });
    const widget = await suite.openWindow("widget");
    await main.waitFor(() => window.__bridgeLog.some((m) => m.cmd === "update_reminders"));

    await emitFrom(widget, "widget:toggle", { id: "t1", date: "2024-05-02" });
    await emitFrom(widget, "quickadd:create", { ...stored[0], id: "t3", title: "Desde el atajo" });
    await emitFrom(widget, "quickadd:create", { ...stored[0], id: "t4", title: "   " });
    await emitFrom(widget, "task:progress", { id: "t2", progress: 100 });
    await emitFrom(widget, "widget:toggle", { id: "nobody" });
    await main.waitFor(() => window.__bridgeLog.filter((m) => m.cmd === "update_reminders").length >= 4);

    const tasks = (await storedTasks(main)) as { id: string; status: string; progress?: number }[];
    expect(tasks.map((t) => [t.id, t.status, t.progress])).toEqual([
      ["t1", "completed", undefined],
      ["t2", "completed", 100],
      ["t3", "pending", undefined],
    ]);
    const calls = (await reminderCalls(main)) as { tasks: { id: string }[] }[];
    expect(calls).toHaveLength(4);
    expect(calls.at(-1)!.tasks.map((t) => t.id)).toEqual(["t1", "t2", "t3"]);
    // The widget only sends: it never applies the events itself.
    expect(await widget.evaluate(() => window.__bridgeLog.some((m) => m.cmd === "update_reminders"))).toBe(false);
  });

  it("says so while no store has room, keeps the change and writes it once there is room", async () => {
    await suite.resetStorage({ "quorvel.tasks": JSON.stringify(stored) });
    const main = await suite.openWindow("main", { replies: { update_reminders: null } });
    await main.waitFor(() => window.__bridgeLog.some((m) => m.cmd === "update_reminders"));
    // Everything the origin may keep is taken by another key, and IndexedDB cannot be opened.
    await main.evaluate(() => {
      Object.defineProperty(window, "indexedDB", { value: undefined, configurable: true });
      let chunk = "x".repeat(1 << 20);
      for (let i = 0; chunk.length > 0; ) {
        try {
          localStorage.setItem(`test.filler.${i}`, chunk);
          i += 1;
        } catch {
          chunk = chunk.slice(0, chunk.length >> 1);
        }
      }
    });
    await emitFrom(main, "quickadd:create", { ...stored[0], id: "t3", title: "Sin sitio" });
    await main.waitFor(() => document.querySelector(".unsaved-warning") !== null);
    expect(await main.evaluate(() => document.querySelector(".unsaved-warning")!.textContent)).toMatch(/^No se pudieron guardar los cambios en este equipo/);
    expect(((await storedTasks(main)) as { id: string }[]).map((t) => t.id)).toEqual(["t1", "t2"]);
    await main.screenshot(suite.artefact("unsaved-warning.png"));

    // Room again: the next change writes both.
    await main.evaluate(() => {
      for (const key of Object.keys(localStorage)) if (key.startsWith("test.filler.")) localStorage.removeItem(key);
    });
    await emitFrom(main, "quickadd:create", { ...stored[0], id: "t4", title: "Con sitio" });
    await main.waitFor(() => document.querySelector(".unsaved-warning") === null);
    expect(((await storedTasks(main)) as { id: string }[]).map((t) => t.id)).toEqual(["t1", "t2", "t3", "t4"]);
  });

  it("keeps 100,000 tasks with notes across a start, in IndexedDB past the local storage's room", async () => {
    await suite.resetStorage({ "quorvel.tasks": JSON.stringify(stored) });
    const main = await suite.openWindow("main", { replies: { update_reminders: null } });
    await main.waitFor(() => window.__bridgeLog.some((m) => m.cmd === "update_reminders"));
    // A change that leaves no room: the list goes to IndexedDB, a mark in its place.
    await emitFrom(main, "quickadd:create", { ...stored[0], id: "big", title: "Con notas largas", notes: "n".repeat(6 << 20) });
    await expect.poll(() => storedList(main).then((tasks) => tasks?.map((t) => t.id)), POLL).toEqual(["t1", "t2", "big"]);
    expect(await main.evaluate(() => localStorage.getItem("quorvel.tasks")!.length)).toBeLessThan(100);
    expect(await main.evaluate(() => document.querySelector(".unsaved-warning"))).toBeNull();

    // 100,000 tasks with notes, as an earlier start kept them, come back whole, and a change to them goes in.
    await main.close();
    await suite.control.evaluate(async (count) => {
      const tasks = Array.from({ length: count }, (_, i) => ({
        id: `m${i}`, kind: "task", title: `Tarea ${i}`, notes: `Notas de la tarea ${i}: llamar, preparar el informe y enviarlo antes del viernes.`,
        category: "Empresa", dueAt: "2024-05-02", recurrence: { freq: "none", interval: 1, weekdays: [], end: "never" }, repeatEvery: 0,
        status: "pending", completedDates: [], createdAt: "2024-05-01T08:00:00.000Z",
      }));
      await new Promise<void>((resolve, reject) => {
        const request = indexedDB.open("quorvel-stores", 1);
        request.onerror = () => reject(request.error);
        request.onsuccess = () => {
          const transaction = request.result.transaction("texts", "readwrite");
          transaction.objectStore("texts").put(JSON.stringify(tasks), "quorvel.tasks");
          transaction.oncomplete = () => (request.result.close(), resolve());
          transaction.onerror = () => reject(transaction.error);
        };
      });
      localStorage.setItem("quorvel.tasks", '{"storedIn":"indexeddb","stamp":"earlier"}');
    }, 100_000);
    const again = await suite.openWindow("main", { replies: { update_reminders: null } });
    await again.waitFor(() => window.__bridgeLog.some((m) => m.cmd === "update_reminders"), undefined, 60_000);
    expect(await again.evaluate(() => (window.__bridgeLog.find((m) => m.cmd === "update_reminders")!.args as { tasks: unknown[] }).tasks.length)).toBe(100_000);
    await emitFrom(again, "quickadd:create", { ...stored[0], id: "one-more", title: "Una más" });
    await expect.poll(() => storedList(again).then((tasks) => tasks?.length), POLL).toBe(100_001);

  });
});
