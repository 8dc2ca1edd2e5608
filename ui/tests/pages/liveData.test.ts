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

  it("says so while the storage is full, keeps the change and writes it once there is room", async () => {
    await suite.resetStorage({ "quorvel.tasks": JSON.stringify(stored) });
    const main = await suite.openWindow("main", { replies: { update_reminders: null } });
    await main.waitFor(() => window.__bridgeLog.some((m) => m.cmd === "update_reminders"));
    // Everything the origin may keep is taken by another key.
    await main.evaluate(() => {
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
});
