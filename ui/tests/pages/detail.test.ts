import { describe, expect, it } from "vitest";
import { dayText } from "../../src/model/days";
import type { PageHandle } from "./support/engines";
import { click, lastHandOver, screenshot, sent, setValue, texts, traffic } from "./support/formDriver";
import { pageSuite } from "./support/pageSuite";
import { openSignedIn } from "./support/signedIn";

// The item detail in both forms: the sheet of the main window, which acts on its data, and the
// detail window, which owns no data and sends every change to the main window as an event.
const suite = pageSuite();

const today = dayText(new Date());
const shift = (days: number) => {
  const day = new Date();
  day.setDate(day.getDate() + days);
  return dayText(day);
};
const base = { notes: "", category: "Empresa", recurrence: { freq: "none", interval: 1, weekdays: [], end: "never" }, repeatEvery: 0, status: "pending", completedDates: [], createdAt: "2026-01-01T00:00:00.000Z" };
const range = { ...base, id: "r1", kind: "task", title: "Proyecto", startAt: shift(-5), dueAt: shift(4), progress: 20, repeatEvery: 90, notes: "Sala 3" };
const mailTask = {
  ...base,
  id: "t1",
  kind: "task",
  title: "Responder a Ana",
  dueAt: today,
  recurrence: { freq: "daily", interval: 2, weekdays: [], end: "until", until: shift(30) },
  sourceEmail: { mailId: "m1", messageId: "<m1@x>", accountEmail: "yo@x.es", from: "Ana <ana@x.es>", subject: "Propuesta", date: "2026-03-03T09:41" },
};
const meeting = { ...base, id: "k1", kind: "meeting", title: "Comité", dueAt: `${today}T10:30`, link: "", category: "Personal" };
const backEndMeeting = { id: "m7", subject: "Revisión", start: `${today}T16:00`, location: "Sala 2", link: "https://meet.example/rev", category: "", account: "" };

// Read in the window that wrote them: another window sees a write only some time later.
const storedTasks = (page: PageHandle) =>
  page.evaluate(() => JSON.parse(localStorage.getItem("quorvel.tasks") ?? "[]") as Record<string, unknown>[]);
// The window is 360 × 430; MiniBrowser's toolbar keeps its window wider, so WebKit shows it wider.
const detailViewport = () => (suite.engine.name === "webkit" ? { width: 480, height: 430 } : { width: 360, height: 430 });
const meta = (page: PageHandle) => texts(page, ".detail-meta > li");
const buttons = (page: PageHandle, selector: string) => texts(page, `${selector} button`);

/** The main window on today's day view, with the three items stored. */
async function openMain(settings?: object): Promise<PageHandle> {
  const stores: Record<string, string> = { "quorvel.tasks": JSON.stringify([range, mailTask, meeting]) };
  if (settings) stores["quorvel.settings"] = JSON.stringify(settings);
  const main = await openSignedIn(suite, stores, { width: 1280, height: 900 });
  await click(main, ".view-switch button", "Día");
  await main.waitFor(() => document.querySelectorAll(".task-title").length >= 3);
  return main;
}

/** Opens the detail of the item with that title from the day view. */
async function openSheet(main: PageHandle, title: string): Promise<void> {
  const found = await main.evaluate((text) => {
    const card = [...document.querySelectorAll<HTMLElement>(".task-content")].find(
      (button) => button.querySelector(".task-title")?.textContent === text,
    );
    card?.click();
    return card !== undefined;
  }, title);
  if (!found) throw new Error(`no item ${title} in the day view`);
  await main.waitFor(() => document.querySelector(".detail-sheet") !== null);
}

const sheetOpen = (page: PageHandle) => page.evaluate(() => document.querySelector(".detail-sheet") !== null);

describe("the detail sheet", () => {
  it("keeps a full month cell's selection ring and its \"+N más\" inside the cell", async () => {
    const items = [range, ...[1, 2, 3, 4].map((n) => ({ ...base, id: `c${n}`, kind: "task", title: `Tarea ${n}`, dueAt: today }))];
    const main = await openSignedIn(suite, { "quorvel.tasks": JSON.stringify(items) }, { width: 1280, height: 800 });
    await click(main, ".view-switch button", "Mes");
    await main.waitFor(() => document.querySelector(".month-more") !== null);
    const cell = () =>
      main.evaluate(() => {
        const more = document.querySelector(".month-more")!;
        const box = more.closest(".month-cell")!;
        const m = more.getBoundingClientRect();
        const b = box.getBoundingClientRect();
        return { selected: box.classList.contains("selected"), inside: m.bottom <= b.bottom - 2 && m.top >= b.top, ring: getComputedStyle(box, "::after").borderTopWidth };
      });
    if (!(await cell()).selected) await main.evaluate(() => document.querySelector<HTMLElement>(".month-more")!.closest<HTMLElement>(".month-cell")!.click());
    await main.waitFor(() => document.querySelector(".month-more")?.closest(".month-cell")?.classList.contains("selected") === true);
    expect(await cell()).toEqual({ selected: true, inside: true, ring: "2px" });
    await screenshot(main, suite.artefact("month-cell-full.png"));
  });

  it("wraps a title of one long word inside its card in the day list and inside the sheet", async () => {
    const long = { ...base, id: "w1", kind: "task", title: "x".repeat(2000), dueAt: today };
    const main = await openSignedIn(suite, { "quorvel.tasks": JSON.stringify([long]) }, { width: 1280, height: 900 });
    await click(main, ".view-switch button", "Día");
    await main.waitFor(() => document.querySelector(".task-title") !== null);
    const inside = (title: string, box: string) =>
      main.evaluate(
        ([title, box]) => {
          const t = document.querySelector(title)!.getBoundingClientRect();
          const b = document.querySelector(box)!.getBoundingClientRect();
          return t.left >= b.left && t.right <= b.right + 0.5;
        },
        [title, box] as const,
      );
    expect(await inside(".task-title", ".task-card")).toBe(true);
    await openSheet(main, long.title);
    expect(await inside(".detail-sheet .detail-title strong", ".detail-sheet")).toBe(true);
    await screenshot(main, suite.artefact("detail-sheet-long-title.png"));
  });

  it("shows a range task's facts and progress; the slider sets it and the sheet stays, the toggle closes it", async () => {
    const main = await openMain();
    await openSheet(main, "Proyecto");
    expect(await texts(main, ".detail-sheet h2")).toEqual(["Detalle de tarea"]);
    const lines = await meta(main);
    expect(lines[0]).toMatch(/^Del \d+ \w+ al \d+ de \w+$/);
    expect(lines[1]).toMatch(/^Entrega [A-ZÁÉ]\S+ \d+ de \w+ · 10 días$/);
    expect(lines.slice(2)).toEqual(["Empresa", "Aviso cada 1.5 h", "Sala 3"]);
    expect(await texts(main, ".progress-control-note")).toEqual(["Día 6 de 10 · esperado 60%"]);
    expect(await main.evaluate(() => document.querySelector(".detail-sheet .progress-control")?.classList.contains("behind"))).toBe(true);
    expect(await buttons(main, ".detail-sheet .sheet-actions")).toEqual(["Eliminar", "Completar", "Editar"]);

    await setValue(main, ".detail-sheet input[type=range]", "55");
    expect(await sheetOpen(main)).toBe(true);
    expect(await texts(main, ".progress-control-head strong")).toEqual(["55%"]);
    expect((await storedTasks(main))[0]).toMatchObject({ id: "r1", progress: 55, status: "pending" });
    await setValue(main, ".detail-sheet input[type=range]", "100");
    expect(await main.evaluate(() => document.querySelector(".detail-title strong")?.classList.contains("done"))).toBe(true);
    expect(await buttons(main, ".detail-sheet .sheet-actions")).toContain("Reabrir");

    await click(main, ".detail-sheet .sheet-actions button", "Reabrir");
    expect(await sheetOpen(main)).toBe(false);
    expect((await storedTasks(main))[0]).toMatchObject({ progress: 100, status: "pending" });
  });

  it("a recurring task from a mail: its rule, the source mail that opens nothing here, done for the day only", async () => {
    const main = await openMain();
    await openSheet(main, "Responder a Ana");
    expect((await meta(main)).slice(1)).toEqual(["Empresa", `Cada 2 días · hasta ${shift(30)}`, "PropuestaAna <ana@x.es> · 3 mar 09:41"]);
    await click(main, ".detail-sheet .sheet-actions button", "Completar");
    expect((await storedTasks(main))[1]).toMatchObject({ id: "t1", completedDates: [today], status: "pending" });
    await openSheet(main, "Responder a Ana");
    expect(await buttons(main, ".detail-sheet .sheet-actions")).toContain("Reabrir");
    await click(main, ".detail-mail", "PropuestaAna <ana@x.es> · 3 mar 09:41");
    expect(await sheetOpen(main)).toBe(false);
  });

  it("Editar opens the editor on the item; Eliminar removes it at once", async () => {
    const main = await openMain();
    await openSheet(main, "Comité");
    expect(await meta(main)).toEqual([expect.stringMatching(/ · 10:30$/)]);
    expect(await buttons(main, ".detail-sheet .sheet-actions")).toEqual(["Eliminar", "Atendida", "Editar"]);
    await click(main, ".detail-sheet .sheet-actions button", "Editar");
    await main.waitFor(() => document.querySelector(".task-editor") !== null);
    expect(await texts(main, ".task-editor h2")).toEqual(["Editar reunión"]);
    expect(await sheetOpen(main)).toBe(false);
    await click(main, ".task-editor button", "Cancelar");
    await openSheet(main, "Comité");
    await click(main, ".detail-sheet .sheet-actions button", "Eliminar");
    expect(await sheetOpen(main)).toBe(false);
    expect((await storedTasks(main)).map((t) => t.id)).toEqual(["r1", "t1"]);
  });

  it("a meeting of the back end: no delete or edit, its mark of the day, its link through the opener", async () => {
    const main = await openMain();
    await main.evaluate((list) => window.__quorvelReceive?.("meetings:update", list), [backEndMeeting]);
    await openSheet(main, "Revisión");
    expect(await meta(main)).toEqual([expect.stringMatching(/ · 16:00$/), "Sala 2", "https://meet.example/rev"]);
    expect(await buttons(main, ".detail-sheet .sheet-actions")).toEqual(["Atendida", "Unirse"]);
    await click(main, ".detail-sheet .sheet-actions button", "Unirse");
    await click(main, ".detail-link", "https://meet.example/rev");
    expect(await sent(main, "open_url")).toEqual([{ url: "https://meet.example/rev" }, { url: "https://meet.example/rev" }]);
    await click(main, ".detail-sheet .sheet-actions button", "Atendida");
    const marks = await main.evaluate(() => JSON.parse(localStorage.getItem("quorvel.outlook-done") ?? "[]"));
    expect(marks).toEqual([`outlook:m7:${today}`]);
    const handed = await lastHandOver(main, (a) => (a.meetingsDone as string[] | undefined)?.length === 1);
    expect(handed.meetingsDone).toEqual(marks);
  });
});

describe("the detail window", () => {
  async function openDetail(item: unknown): Promise<PageHandle> {
    const detail = await suite.openWindow("detail", { viewport: detailViewport() });
    await detail.evaluate((payload) => window.__quorvelReceive?.("detail:show", payload), item);
    await detail.waitFor(() => document.querySelector(".detail-popup .detail-title") !== null);
    return detail;
  }

  it("cuts a 2,000-character title so that every fact and button of the card stays in sight and reachable", async () => {
    for (const title of ["x".repeat(2000), "palabra ".repeat(250)]) {
      const detail = await openDetail({ ...range, title });
      const reach = await detail.evaluate(() => {
        const seen = (e: Element) => {
          const r = e.getBoundingClientRect();
          const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
          return r.bottom <= innerHeight && r.right <= innerWidth && r.height > 0 && top !== null && (top === e || e.contains(top));
        };
        return {
          buttons: [...document.querySelectorAll(".detail-popup-actions button")].map(seen),
          facts: [...document.querySelectorAll(".detail-meta > li")].slice(0, 2).map(seen),
          title: document.querySelector<HTMLElement>(".detail-title strong")!.title.length,
        };
      });
      expect(reach).toEqual({ buttons: [true, true], facts: [true, true], title: title.length });
      await screenshot(detail, suite.artefact(`detail-window-long-title-${title.length}.png`));
    }
  });

  it("is an empty frame until the first item arrives", async () => {
    const detail = await suite.openWindow("detail", { viewport: detailViewport() });
    expect(await detail.evaluate(() => document.querySelector(".detail-popup")?.childElementCount)).toBe(0);
  });

  it("sends the toggle, the progress and the edit to the main window, which applies them", async () => {
    const main = await openMain();
    const detail = await openDetail(range);
    expect(await buttons(detail, ".detail-popup-actions")).toEqual(["Completar", "Editar"]);
    expect(await detail.evaluate(() => document.querySelector(".quickadd-head")?.getAttribute("data-drag-region"))).toBe("true");

    await setValue(detail, ".detail-popup input[type=range]", "100");
    expect(await detail.evaluate(() => document.querySelector(".detail-title strong")?.classList.contains("done"))).toBe(true);
    expect(await buttons(detail, ".detail-popup-actions")).toEqual(["Reabrir", "Editar"]);
    await main.waitFor(() => JSON.parse(localStorage.getItem("quorvel.tasks") ?? "[]")[0]?.progress === 100);

    await click(detail, ".detail-popup-actions button", "Reabrir");
    await main.waitFor(() => JSON.parse(localStorage.getItem("quorvel.tasks") ?? "[]")[0]?.status === "pending");
    await click(detail, ".detail-popup-actions button", "Editar");
    await main.waitFor(() => document.querySelector(".task-editor") !== null);
    expect(await texts(main, ".task-editor h2")).toEqual(["Editar tarea"]);
    expect(await traffic(detail)).toEqual(["emit task:progress", "emit widget:toggle", "hide_detail", "emit open-edit", "show_main", "hide_detail"]);
    const emitted = await sent(detail, "plugin:emit");
    expect(emitted.map((m) => m.payload)).toEqual([{ id: "r1", progress: 100 }, { id: "r1", date: today }, { id: "r1" }]);
  });

  it("an edit from the window waits while the editor holds another item", async () => {
    const main = await openMain();
    await click(main, ".toolbar-right button.primary", "Nueva tarea");
    await main.evaluate(() => {
      const input = document.querySelector<HTMLInputElement>(".task-editor input");
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set?.call(input, "Sin guardar");
      input?.dispatchEvent(new Event("input", { bubbles: true }));
    });
    const detail = await openDetail(meeting);
    await click(detail, ".detail-popup-actions button", "Editar");
    // Events from one window arrive in the order sent: once this one is applied, so was the edit.
    await detail.evaluate(() => {
      void window.webkit?.messageHandlers?.quorvel?.postMessage({ cmd: "plugin:emit", args: { event: "task:progress", payload: { id: "r1", progress: 35 } } });
    });
    await main.waitFor(() => JSON.parse(localStorage.getItem("quorvel.tasks") ?? "[]")[0]?.progress === 35);
    expect(await main.evaluate(() => document.querySelector<HTMLInputElement>(".task-editor input")?.value)).toBe("Sin guardar");
    await click(main, ".task-editor button", "Cancelar");
    await main.waitFor(() => document.querySelector(".task-editor h2")?.textContent === "Editar reunión");
  });

  it("a meeting without a link closes with Cerrar; one of the back end offers no edit and joins through open_url", async () => {
    const detail = await openDetail(meeting);
    expect(await buttons(detail, ".detail-popup-actions")).toEqual(["Atendida", "Editar", "Cerrar"]);
    await click(detail, ".detail-popup-actions button", "Cerrar");
    const item = { ...base, id: "outlook:m7", kind: "meeting", source: "outlook", title: "Revisión", dueAt: `${today}T16:00`, link: "https://meet.example/rev", notes: "Sala 2" };
    // The window reads the marks itself at each item; written here, they are there at once.
    await detail.evaluate((mark) => localStorage.setItem("quorvel.outlook-done", JSON.stringify([mark])), `outlook:m7:${today}`);
    await detail.evaluate((payload) => window.__quorvelReceive?.("detail:show", payload), item);
    await detail.waitFor(() => document.querySelector(".detail-title strong")?.textContent === "Revisión");
    expect(await buttons(detail, ".detail-popup-actions")).toEqual(["Reabrir", "Unirse"]);
    await click(detail, ".detail-popup-actions button", "Unirse");
    expect(await traffic(detail)).toEqual(["hide_detail", "open_url"]);
  });

  it("takes the stored theme and categories at each item", async () => {
    const detail = await openDetail(mailTask);
    // Written in this window, so a write another window made before is not read in its place.
    await detail.evaluate(() => localStorage.setItem("quorvel.settings", JSON.stringify({ darkMode: false })));
    await detail.evaluate((payload) => window.__quorvelReceive?.("detail:show", payload), mailTask);
    await detail.waitFor(() => document.documentElement.dataset.theme === "light");
    expect(await meta(detail)).not.toContainEqual(expect.stringContaining("Propuesta"));
    const settings = { darkMode: true, categories: [{ id: "Empresa", name: "Oficina", color: "#111111", icon: "code" }] };
    await detail.evaluate((text) => localStorage.setItem("quorvel.settings", text), JSON.stringify(settings));
    await detail.evaluate((payload) => window.__quorvelReceive?.("detail:show", payload), mailTask);
    await detail.waitFor(() => document.documentElement.dataset.theme === "dark");
    expect((await meta(detail))[1]).toBe("Oficina");
  });
});

describe("the detail's look", () => {
  it.each(["light", "dark"])("keeps screenshots of the sheet and the window, %s", async (theme) => {
    const main = await openMain({ darkMode: theme === "dark" });
    await openSheet(main, "Proyecto");
    await screenshot(main, suite.artefact(`detail-sheet-${theme}.png`));
    const detail = await suite.openWindow("detail", { viewport: detailViewport() });
    await detail.evaluate((payload) => window.__quorvelReceive?.("detail:show", payload), range);
    await detail.waitFor(() => document.querySelector(".detail-title") !== null);
    await screenshot(detail, suite.artefact(`detail-window-${theme}.png`));
  });
});

// A meeting of one's own with a link, and emoji in its title: the sheet offers four actions and the
// window three, each row on one line inside its card, and the emoji drawn in colour (the emoji font),
// not as boxes.
describe("a meeting's detail with its link and emoji", () => {
  const joinable = { ...meeting, id: "k2", title: "Planificación 🚀 del trimestre 🎉", link: "https://meet.example/plan" };
  const actionRow = (page: PageHandle, row: string, card: string) =>
    page.evaluate(
      ([row, card]) => {
        const buttons = [...document.querySelectorAll(`${row} > button`)].map((b) => b.getBoundingClientRect());
        const box = document.querySelector(card)!.getBoundingClientRect();
        return {
          rows: new Set(buttons.map((b) => Math.round(b.top))).size,
          inside: buttons.every((b) => b.left >= box.left && b.right <= box.right + 0.5),
          oneLineEach: buttons.every((b) => b.height < 48),
        };
      },
      [row, card] as const,
    );
  // Draws an emoji in the title's font and looks for colour: a missing glyph is a grey or black box.
  const emojiInColour = (page: PageHandle, title: string) =>
    page.evaluate((selector) => {
      const canvas = document.createElement("canvas");
      canvas.width = canvas.height = 64;
      const context = canvas.getContext("2d", { willReadFrequently: true })!;
      context.font = `40px ${getComputedStyle(document.querySelector(selector)!).fontFamily}`;
      context.fillStyle = "#000";
      context.textBaseline = "top";
      context.fillText("🚀", 4, 4);
      const pixels = context.getImageData(0, 0, 64, 64).data;
      for (let i = 0; i < pixels.length; i += 4) {
        const [r, g, b, a] = [pixels[i] ?? 0, pixels[i + 1] ?? 0, pixels[i + 2] ?? 0, pixels[i + 3] ?? 0];
        if (a > 128 && Math.max(r, g, b) - Math.min(r, g, b) > 60) return true;
      }
      return false;
    }, title);

  it.each(["light", "dark"])("keeps \"Unirse\" in its row inside the card, the emoji drawn, %s", async (theme) => {
    const stores = { "quorvel.tasks": JSON.stringify([joinable]), "quorvel.settings": JSON.stringify({ darkMode: theme === "dark" }) };
    const main = await openSignedIn(suite, stores, { width: 1280, height: 900 });
    await click(main, ".view-switch button", "Día");
    await main.waitFor(() => document.querySelector(".task-title") !== null);
    await openSheet(main, joinable.title);
    expect(await buttons(main, ".detail-sheet .sheet-actions")).toEqual(["Eliminar", "Atendida", "Editar", "Unirse"]);
    await screenshot(main, suite.artefact(`detail-sheet-meeting-${theme}.png`));
    expect(await actionRow(main, ".detail-sheet .sheet-actions", ".detail-sheet")).toEqual({ rows: 1, inside: true, oneLineEach: true });
    expect(await emojiInColour(main, ".detail-sheet .detail-title strong")).toBe(true);

    const detail = await suite.openWindow("detail", { viewport: detailViewport() });
    await detail.evaluate((payload) => window.__quorvelReceive?.("detail:show", payload), joinable);
    await detail.waitFor(() => document.querySelector(".detail-popup .detail-title") !== null);
    expect(await buttons(detail, ".detail-popup-actions")).toEqual(["Atendida", "Editar", "Unirse"]);
    await screenshot(detail, suite.artefact(`detail-window-meeting-${theme}.png`));
    expect(await actionRow(detail, ".detail-popup-actions", ".detail-popup")).toEqual({ rows: 1, inside: true, oneLineEach: true });
    expect(await emojiInColour(detail, ".detail-popup .detail-title strong")).toBe(true);
  });
});
