import { describe, expect, it } from "vitest";
import type { PageHandle } from "./support/engines";
import { lastHandOver } from "./support/formDriver";
import { pageSuite } from "./support/pageSuite";

// The main window in the page: its three views with their texts, the commands its controls send,
// drag and drop between days, the theme and the layout at each width. Days are counted from the
// page's own today, so the suite holds on any date.
const suite = pageSuite();

const SESSION = JSON.stringify({ server: "http://127.0.0.1:1", user: { id: "u1", email: "ana@example.com", displayName: "Ana" }, deviceId: "d1", cursor: 0, snapshot: {} });
const REPLIES = { update_reminders: null, set_session_active: null, show_main: null, show_login: null, show_widget: null, cloud_set_events: null };

/** A day text `offset` days from the local today of this process (the page shares its zone). */
function day(offset: number): string {
  const now = new Date();
  const date = new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset);
  return `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, "0")}-${String(date.getDate()).padStart(2, "0")}`;
}

function item(id: string, title: string, dueAt: string, fields: Record<string, unknown> = {}) {
  return { id, kind: "task", title, notes: "", category: "Empresa", dueAt, recurrence: { freq: "none", interval: 1, weekdays: [], end: "never" }, repeatEvery: 0, status: "pending", completedDates: [], createdAt: "2024-01-01T00:00:00.000Z", ...fields };
}

function sampleTasks() {
  return [
    item("plain", "Preparar informe", day(0), { notes: "Con las cifras del trimestre" }),
    item("late", "Pagar factura", day(-3), { category: "Personal" }),
    item("range", "Proyecto largo", day(1), { startAt: day(-1), progress: 20, category: "Estudios" }),
    item("meet", "Llamada con cliente", `${day(0)}T14:30`, { kind: "meeting", category: "Personal", link: "" }),
    item("daily", "Leer", day(-10), { recurrence: { freq: "daily", interval: 1, weekdays: [], end: "never" }, repeatEvery: 30 }),
  ];
}

async function openMain(options: { width?: number; height?: number; tasks?: unknown[]; settings?: object; session?: boolean } = {}): Promise<PageHandle> {
  const values: Record<string, string> = { "quorvel.tasks": JSON.stringify(options.tasks ?? sampleTasks()) };
  if (options.session !== false) {
    values["quorvel.cloud"] = SESSION;
    // A session stored without its refresh token counts as expired.
    values["test.secret.refresh-token"] = "refresh-1";
  }
  if (options.settings) values["quorvel.settings"] = JSON.stringify(options.settings);
  await suite.resetStorage(values);
  const page = await suite.openWindow("main", { viewport: { width: options.width ?? 1280, height: options.height ?? 800 }, replies: REPLIES });
  if (options.session !== false) await page.waitFor(() => document.querySelector(".sidebar") !== null);
  return page;
}

const commands = (page: PageHandle, name: string) =>
  page.evaluate((cmd) => window.__bridgeLog.filter((m) => m.cmd === cmd).map((m) => m.args), name);

const click = (page: PageHandle, selector: string) =>
  page.evaluate((css) => {
    const element = document.querySelector<HTMLElement>(css);
    if (!element) throw new Error(`nothing matches ${css}`);
    element.click();
  }, selector);

/** Sends an event to every window, as the back end or another window would. */
const emit = (page: PageHandle, event: string, payload: unknown) =>
  page.evaluate(
    ([name, body]) => {
      void window.webkit!.messageHandlers!.quorvel!.postMessage({ cmd: "plugin:emit", args: { event: name, payload: body } });
    },
    [event, payload] as const,
  );

const texts = (page: PageHandle, selector: string) =>
  page.evaluate((css) => [...document.querySelectorAll<HTMLElement>(css)].map((e) => e.textContent?.trim() ?? ""), selector);

describe("the session", () => {
  it("with a stored session reports it, shows the main window and draws the calendar", async () => {
    const page = await openMain();
    await page.waitFor(() => window.__bridgeLog.some((m) => m.cmd === "show_main"));
    expect(await commands(page, "set_session_active")).toEqual([{ active: true }]);
    expect(await commands(page, "show_main")).toEqual([{}]);
    expect(await commands(page, "cloud_set_events")).toEqual([{ events: [] }]);
    expect(await commands(page, "show_login")).toEqual([]);
  });

  it("without one draws nothing and asks for the sign-in window, while the reminders still go out", async () => {
    const page = await openMain({ session: false });
    await page.waitFor(() => window.__bridgeLog.some((m) => m.cmd === "show_login") && window.__bridgeLog.some((m) => m.cmd === "update_reminders"));
    expect(await commands(page, "set_session_active")).toEqual([{ active: false }]);
    expect(await commands(page, "show_login")).toEqual([{ message: null }]);
    expect(await commands(page, "cloud_set_events")).toEqual([]);
    expect(await page.evaluate(() => document.querySelector(".shell")!.childElementCount)).toBe(0);
  });

  // The widget's page loads only when the widget is first shown; the main page, there from the start,
  // gives the back end the widget's stored face instead.
  it.each([
    ["a collapsed widget's face, keeping the edge its tab snapped to", "1", [{ collapsed: true }], "left"],
    ["nothing of an expanded widget", "0", [], null],
  ])("tells the back end %s", async (_, collapsed, told, edge) => {
    await suite.resetStorage({ "quorvel.widget-collapsed": collapsed });
    const page = await suite.openWindow("main", { replies: { ...REPLIES, set_widget_collapsed: "left" } });
    await page.waitFor(() => window.__bridgeLog.some((m) => m.cmd === "show_login"));
    // Asked in the same commit as the sign-in window, so by now if at all; the edge comes with the answer.
    expect(await commands(page, "set_widget_collapsed")).toEqual(told);
    await expect.poll(() => page.evaluate(() => localStorage.getItem("quorvel.widget-edge"))).toBe(edge);
  });
});

describe("the views", () => {
  it("opens on the week with the user's items, the range bar and the back end's meetings", async () => {
    const page = await openMain();
    await emit(page, "meetings:update", [{ id: "m9", subject: "", start: `${day(0)}T09:00`, location: "Sala 2", link: "", category: "", account: "" }]);
    await page.waitFor(() => document.querySelector('.mini-task[data-source="outlook"]') !== null);
    expect(await texts(page, ".eyebrow")).toEqual(["Vista semanal"]);
    expect(await texts(page, ".view-switch button.active")).toEqual(["Semana"]);
    const todayColumn = await page.evaluate(() => [...document.querySelectorAll(".week-col.today .mini-title")].map((e) => e.textContent));
    expect(todayColumn).toEqual(expect.arrayContaining(["Preparar informe", "Leer", "Llamada con cliente", "Reunión"]));
    expect(await texts(page, ".week-gantt .gantt-title")).toEqual(["Proyecto largo"]);
    expect(await page.evaluate(() => document.querySelector('.mini-task[data-source="outlook"]')!.getAttribute("draggable"))).toBe("false");
    expect(await texts(page, ".nav-item .nav-label")).toEqual(["Todas", "Empresa", "Estudios", "Personal"]);
  });

  it("switches to the day list with the overdue item first, then to the month", async () => {
    const page = await openMain();
    await click(page, ".view-switch button:nth-child(3)");
    await page.waitFor(() => document.querySelector(".day-view") !== null);
    expect(await texts(page, ".panel-head h2")).toEqual(["Hoy"]);
    const titles = await texts(page, ".task-card .task-title");
    expect(titles[0]).toBe("Pagar factura");
    expect(titles).toEqual(["Pagar factura", "Leer", "Preparar informe", "Proyecto largo", "Llamada con cliente"]);
    expect(await texts(page, ".task-card.overdue .overdue-chip")).toHaveLength(1);
    expect(await texts(page, ".span-chip")).toEqual([expect.stringMatching(/^Día 2\/3 · entrega \d+ \w+$/)]);
    expect(await texts(page, ".repeat-chip")).toEqual(["Cada día", "cada 30 min"]);

    await click(page, ".view-switch button:nth-child(1)");
    await page.waitFor(() => document.querySelector(".month-view") !== null);
    expect(await texts(page, ".eyebrow")).toEqual(["Vista mensual"]);
    expect(await texts(page, ".month-grid-head span")).toEqual(["lun", "mar", "mié", "jue", "vie", "sáb", "dom"]);
    const weeks = await page.evaluate(() => document.querySelectorAll(".month-week").length);
    expect([4, 5, 6]).toContain(weeks);
  });

  it("opens on the view it showed last, and on the week for a stored text that is no view", async () => {
    const first = await openMain();
    await click(first, ".view-switch button:nth-child(1)");
    await first.waitFor(() => document.querySelector(".month-view") !== null);
    const again = await suite.openWindow("main", { replies: REPLIES });
    await again.waitFor(() => document.querySelector(".month-view") !== null);
    expect(await texts(again, ".view-switch button.active")).toEqual(["Mes"]);
    await suite.control.evaluate(() => localStorage.setItem("quorvel.calendar-view", "year"));
    const odd = await suite.openWindow("main", { replies: REPLIES });
    await odd.waitFor(() => document.querySelector(".week-view") !== null);
    expect(await texts(odd, ".view-switch button.active")).toEqual(["Semana"]);
  });

  it("shows the empty state on an empty day, whose button opens the editor", async () => {
    const page = await openMain({ tasks: [] });
    await click(page, ".view-switch button:nth-child(3)");
    await page.waitFor(() => document.querySelector(".empty-state") !== null);
    expect(await texts(page, ".empty-state strong")).toEqual(["Sin nada para este día"]);
    await click(page, ".empty-state .primary");
    await page.waitFor(() => document.querySelector(".shell")!.getAttribute("data-sheets") === "editor");
  });
});

describe("the controls' commands", () => {
  it("toggles an item, shows the widget and switches the theme, handing over the whole lists each time", async () => {
    const page = await openMain();
    await page.waitFor(() => window.__bridgeLog.some((m) => m.cmd === "update_reminders"));
    await page.evaluate(() => {
      const card = [...document.querySelectorAll(".week-col.today .mini-task")].find((e) => e.textContent?.includes("Preparar informe"))!;
      card.querySelector<HTMLElement>(".mini-check")!.click();
    });
    await page.waitFor(() => window.__bridgeLog.filter((m) => m.cmd === "update_reminders").length >= 2);
    const [, afterToggle] = (await commands(page, "update_reminders")) as { tasks: { id: string; status: string }[] }[];
    expect(afterToggle!.tasks.map((t) => [t.id, t.status])).toEqual([
      ["plain", "completed"],
      ["late", "pending"],
      ["range", "pending"],
      ["meet", "pending"],
      ["daily", "pending"],
    ]);

    await click(page, '.toolbar-right .ghost-btn[title="Mostrar widget flotante"]');
    await page.waitFor(() => window.__bridgeLog.some((m) => m.cmd === "show_widget"));
    expect(await commands(page, "show_widget")).toEqual([{}]);

    await click(page, '.top-actions .icon-button[title="Modo oscuro"]');
    await page.waitFor(() => document.documentElement.dataset.theme === "dark");
    const handed = (await lastHandOver(page, (a) => (a.settings as { darkMode?: boolean }).darkMode === true)) as { settings: { darkMode: boolean } };
    expect(handed.settings.darkMode).toBe(true);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("quorvel.settings")!).darkMode);
    expect(stored).toBe(true);
  });

  it("marks a meeting of the back end as attended by its mark", async () => {
    const page = await openMain({ tasks: [] });
    await emit(page, "meetings:update", [{ id: "m1", subject: "Comité", start: `${day(0)}T23:00`, location: "", link: "", category: "", account: "" }]);
    await page.waitFor(() => document.querySelector('.mini-task[data-source="outlook"] .mini-check') !== null);
    await click(page, '.mini-task[data-source="outlook"] .mini-check');
    await page.waitFor(() => window.__bridgeLog.filter((m) => m.cmd === "update_reminders").length >= 2);
    const calls = (await commands(page, "update_reminders")) as { tasks: unknown[]; meetingsDone: string[] }[];
    expect(calls.at(-1)!.tasks).toEqual([]);
    expect(calls.at(-1)!.meetingsDone).toEqual([expect.stringMatching(/^outlook:m1:\d{4}-\d{2}-\d{2}$/)]);
  });
});

describe("drag and drop", () => {
  async function dragTo(page: PageHandle, source: string, targetDay: string): Promise<void> {
    await page.evaluate(
      ([css, key]) => {
        const from = document.querySelector(css)!;
        const to = document.querySelector(`[data-day="${key}"]`)!;
        const data = new DataTransfer();
        from.dispatchEvent(new DragEvent("dragstart", { bubbles: true, dataTransfer: data }));
        to.dispatchEvent(new DragEvent("dragover", { bubbles: true, cancelable: true, dataTransfer: data }));
        to.dispatchEvent(new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: data }));
        from.dispatchEvent(new DragEvent("dragend", { bubbles: true, dataTransfer: data }));
      },
      [source, targetDay] as const,
    );
  }

  const storedTask = (page: PageHandle, id: string) =>
    page.evaluate((key) => (JSON.parse(localStorage.getItem("quorvel.tasks")!) as { id: string }[]).find((t) => t.id === key), id);

  it("moves a meeting to another day of the week keeping its time, and a range keeping its length", async () => {
    const weekdayIndex = (() => {
      const now = new Date();
      return (now.getDay() + 6) % 7;
    })();
    const page = await openMain();
    // Two days of the same week that differ from today.
    const target = day(weekdayIndex === 6 ? -1 : 1);
    await dragTo(page, '.mini-task[data-kind="meeting"]:not([data-source])', target);
    await expect.poll(() => storedTask(page, "meet")).toMatchObject({ dueAt: `${target}T14:30` });
    await dragTo(page, ".week-gantt .gantt-bar", target);
    await expect.poll(() => storedTask(page, "range")).toMatchObject({ startAt: target, dueAt: day((weekdayIndex === 6 ? -1 : 1) + 2), progress: 20 });
  });

  it("marks the dragged item and the day under it while the drag lasts, and nothing after it", async () => {
    const page = await openMain();
    const marked = () =>
      page.evaluate(() => ({
        dragging: [...document.querySelectorAll(".dragging")].map((e) => e.textContent),
        over: [...document.querySelectorAll(".drop-over")].map((e) => e.getAttribute("data-day")),
      }));
    const target = day(new Date().getDay() === 0 ? -1 : 1);
    await page.evaluate(() => {
      const w = window as unknown as { __drag: DataTransfer };
      w.__drag = new DataTransfer();
      const from = [...document.querySelectorAll(".mini-task")].find((e) => e.textContent?.includes("Preparar informe"))!;
      from.dispatchEvent(new DragEvent("dragstart", { bubbles: true, dataTransfer: w.__drag }));
    });
    await page.waitFor(() => document.querySelector(".mini-task.dragging") !== null);
    await page.evaluate((key) => {
      const w = window as unknown as { __drag: DataTransfer };
      document.querySelector(`.week-col[data-day="${key}"]`)!.dispatchEvent(new DragEvent("dragover", { bubbles: true, cancelable: true, dataTransfer: w.__drag }));
    }, target);
    await page.waitFor(() => document.querySelector(".drop-over") !== null);
    expect(await marked()).toEqual({ dragging: ["Preparar informe"], over: [target] });
    // The range's bar is marked when it is the one dragged.
    await page.evaluate(() => {
      const w = window as unknown as { __drag: DataTransfer };
      document.querySelector(".mini-task.dragging")!.dispatchEvent(new DragEvent("dragend", { bubbles: true, dataTransfer: w.__drag }));
      document.querySelector(".week-gantt .gantt-bar")!.dispatchEvent(new DragEvent("dragstart", { bubbles: true, dataTransfer: (w.__drag = new DataTransfer()) }));
    });
    await page.waitFor(() => document.querySelector(".gantt-bar.dragging") !== null);
    expect((await marked()).dragging).toEqual([expect.stringContaining("Proyecto largo")]);
    await page.evaluate(() => {
      const w = window as unknown as { __drag: DataTransfer };
      document.querySelector(".gantt-bar.dragging")!.dispatchEvent(new DragEvent("dragend", { bubbles: true, dataTransfer: w.__drag }));
    });
    await page.waitFor(() => document.querySelector(".dragging, .drop-over") === null);
    expect(await marked()).toEqual({ dragging: [], over: [] });
  });

  it("moves nothing on a drop while no item is dragged", async () => {
    const page = await openMain();
    await page.evaluate(() => {
      const to = document.querySelector(".week-col")!;
      to.dispatchEvent(new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: new DataTransfer() }));
    });
    await page.waitFor(() => window.__bridgeLog.some((m) => m.cmd === "update_reminders"));
    expect(await commands(page, "update_reminders")).toHaveLength(1);
  });
});

describe("the sheets", () => {
  it("creates a task through the editor and shows an item in the detail sheet", async () => {
    const page = await openMain();
    await click(page, ".toolbar-right .primary");
    await page.waitFor(() => document.querySelector(".task-editor input") !== null);
    // A blank title is not saved: the editor stays open.
    await click(page, '.task-editor button[type="submit"]');
    expect(await page.evaluate(() => document.querySelector(".shell")!.getAttribute("data-sheets"))).toBe("editor");
    await page.evaluate(() => {
      const input = document.querySelector<HTMLInputElement>(".task-editor input")!;
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, "Comprar pan");
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await click(page, '.task-editor button[type="submit"]');
    await page.waitFor(() => document.querySelector(".shell")!.getAttribute("data-sheets") === "");
    const handed = (await lastHandOver(page, (a) => (a.tasks as { title: string }[]).some((t) => t.title === "Comprar pan"))) as { tasks: { title: string; dueAt: string }[] };
    expect(handed.tasks.at(-1)).toMatchObject({ title: "Comprar pan", dueAt: day(0) });

    await page.evaluate(() => {
      const card = [...document.querySelectorAll<HTMLElement>(".mini-task")].find((e) => e.textContent?.includes("Comprar pan"))!;
      card.querySelector<HTMLElement>(".mini-body")!.click();
    });
    await page.waitFor(() => document.querySelector(".detail-sheet") !== null);
    expect(await page.evaluate(() => document.querySelector(".detail-sheet")!.textContent)).toContain("Comprar pan");
    await click(page, '.detail-sheet .icon-button[title="Cerrar"]');
    await page.waitFor(() => document.querySelector(".detail-sheet") === null);
  });
});

describe("a view that fails", () => {
  it("leaves a line and a reload button instead of a blank window", async () => {
    // A title with an accent beside another on the same day: the month's sorting asks the collator.
    const page = await openMain({ tasks: [...sampleTasks(), item("accent", "Revisión", day(0))] });
    // Make the text comparison of the day rules throw, then draw the month, which sorts items.
    await page.evaluate(() => {
      Object.defineProperty(Intl.Collator.prototype, "compare", {
        get() {
          throw new Error("comparison failed");
        },
      });
      document.querySelector<HTMLElement>(".view-switch button")!.click();
    });
    await page.waitFor(() => document.querySelector(".view-error") !== null);
    expect(await texts(page, ".view-error p")).toEqual(["Algo salió mal al mostrar esta ventana."]);
    await click(page, ".view-error button");
    await expect.poll(() => suite.control.evaluate(() => localStorage.getItem("test.loads.main")), { timeout: 10_000 }).toBe("2");
  });
});

describe("the layout by width", () => {
  it.each([
    [1440, 256, false],
    [1280, 216, false],
    [1024, 76, true],
    [760, 76, true],
  ])("at %d px the sidebar is %d px wide (a rail: %s)", async (width, sidebar, rail) => {
    const page = await openMain({ width, height: 800 });
    const look = await page.evaluate(() => ({
      sidebar: Math.round(document.querySelector(".sidebar")!.getBoundingClientRect().width),
      summaryShown: getComputedStyle(document.querySelector(".sidebar-summary")!).display !== "none",
    }));
    expect(look).toEqual({ sidebar, summaryShown: !rail });
  });

  it("at 640 px lays the sidebar over the top and lets the page scroll", async () => {
    const page = await openMain({ width: 640, height: 800 });
    const look = await page.evaluate(() => {
      const sidebar = document.querySelector(".sidebar")!.getBoundingClientRect();
      return { top: Math.round(sidebar.top), fullWidth: Math.round(sidebar.width) === innerWidth, position: getComputedStyle(document.querySelector(".sidebar")!).position };
    });
    expect(look).toEqual({ top: 0, fullWidth: true, position: "sticky" });
  });

  it("keeps a screenshot of each view at each width in both themes", async () => {
    for (const darkMode of [false, true]) {
      for (const width of [1280, 1024, 760, 640]) {
        const page = await openMain({ width, height: 800, settings: { darkMode } });
        // Pictures of the settled look: no transition caught half-way.
        await page.evaluate(() => {
          const style = document.createElement("style");
          style.textContent = "*, *::before, *::after { transition: none !important; animation: none !important; }";
          document.head.append(style);
        });
        for (const [index, view] of [
          [1, "month"],
          [2, "week"],
          [3, "day"],
        ] as const) {
          await click(page, `.view-switch button:nth-child(${index})`);
          await page.waitFor((name) => document.querySelector(`.${name}-view`) !== null, view);
          // The view drawn, not the frame before it: WebKitGTK's picture is the last frame shown.
          await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(null)))));
          await page.screenshot(suite.artefact(`main-${view}-${width}-${darkMode ? "dark" : "light"}.png`));
        }
        await page.close();
      }
    }
  }, 240_000);
});
