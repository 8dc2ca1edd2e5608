import { describe, expect, it } from "vitest";
import type { PageHandle } from "./support/engines";
import { pageSuite } from "./support/pageSuite";
import { openSmallWindow } from "./smallWindow";

// The widget window in the page, with the test bridge as its host: both faces, the tab on each edge,
// the click-or-drag rule, its commands and events, and its reloads under a fake clock.

const suite = pageSuite();

const TAB_SIZE = { horizontal: { width: 268, height: 76 }, side: { width: 84, height: 268 } };
const CARD_SIZE = { width: 300, height: 500 };

/** A pending task with the fields laid over it. */
function task(id: string, dueAt: string, fields: Record<string, unknown> = {}) {
  return {
    id,
    kind: "task",
    title: id,
    notes: "",
    category: "Empresa",
    dueAt,
    recurrence: { freq: "none", interval: 1, weekdays: [], end: "never" },
    repeatEvery: 0,
    status: "pending",
    completedDates: [],
    createdAt: "2025-01-01T00:00:00.000Z",
    ...fields,
  };
}

async function openWidget(storage: Record<string, string>, viewport = CARD_SIZE, replies: Record<string, unknown> = {}) {
  await suite.resetStorage(storage);
  return openSmallWindow(suite, "widget", viewport, {
    set_widget_collapsed: "",
    drag_widget_tab: "",
    show_quickadd: null,
    show_main: null,
    show_detail: null,
    ...replies,
  });
}

/**
 * Puts the page's clock at a local time, running on from there or held still, and (unless told
 * otherwise) wakes the widget, which then reads everything again at that time.
 */
async function setClock(page: PageHandle, at: string, { still = false, wake = true } = {}): Promise<void> {
  await page.evaluate(
    ([local, hold, rouse]) => {
      const scope = window as unknown as { Date: DateConstructor; __realDate?: DateConstructor };
      const Real = (scope.__realDate ??= scope.Date);
      const target = new Real(local as string).getTime();
      const offset = target - Real.now();
      const now = () => (hold ? target : Real.now() + offset);
      class FakeDate extends Real {
        constructor(...args: unknown[]) {
          if (args.length === 0) super(now());
          else super(...(args as [number]));
        }
        static override now() {
          return now();
        }
      }
      scope.Date = FakeDate as DateConstructor;
      if (rouse) window.__quorvelReceive?.("widget:wake", null);
    },
    [at, still, wake] as const,
  );
}

const send = (page: PageHandle, event: string, payload: unknown) =>
  page.evaluate(([name, value]) => window.__quorvelReceive?.(name as string, value), [event, payload] as const);

/** The commands the page sent, without the events it emitted. */
const commands = (page: PageHandle) =>
  page.evaluate(() => window.__bridgeLog.filter((m) => m.cmd !== "plugin:emit"));
const emitted = (page: PageHandle) =>
  page.evaluate(() => window.__bridgeLog.filter((m) => m.cmd === "plugin:emit").map((m) => m.args));

/** Waits until the shared local storage holds the value under the key (writes reach other pages a moment later). */
const storedAs = (key: string, value: string) =>
  suite.control.waitFor(([k, v]) => localStorage.getItem(k!) === v, [key, value]);

const click = (page: PageHandle, selector: string) =>
  page.evaluate((s) => (document.querySelector(s) as HTMLElement).click(), selector);

const texts = (page: PageHandle, selector: string) =>
  page.evaluate((s) => [...document.querySelectorAll(s)].map((e) => (e.textContent ?? "").trim()), selector);

/** A press on the tab, a move by (dx, dy) and, unless told otherwise, the release. */
const pressTab = (page: PageHandle, dx: number, dy: number, button = 0) =>
  page.evaluate(
    ([x, y, b]) => {
      const tab = document.querySelector(".widget-tab") as HTMLElement;
      const at = (cx: number, cy: number) => ({ bubbles: true, clientX: cx, clientY: cy, button: b });
      tab.dispatchEvent(new MouseEvent("mousedown", at(40, 40)));
      window.dispatchEvent(new MouseEvent("mousemove", at(40 + x!, 40 + y!)));
      window.dispatchEvent(new MouseEvent("mouseup", at(40 + x!, 40 + y!)));
    },
    [dx, dy, button],
  );

describe("the widget's face and edge", () => {
  it.each([
    ["nothing stored", {}, "expanded", "top", []],
    ["collapsed as 'true'", { "quorvel.widget-collapsed": "true" }, "expanded", "top", []],
    ["collapsed, no edge", { "quorvel.widget-collapsed": "1" }, "collapsed", "top", [true]],
    ["collapsed at an unknown edge", { "quorvel.widget-collapsed": "1", "quorvel.widget-edge": "middle" }, "collapsed", "top", [true]],
    ["collapsed on the left", { "quorvel.widget-collapsed": "1", "quorvel.widget-edge": "left" }, "collapsed", "left", [true]],
  ])("%s: %s at %s", async (_name, storage, face, edge, calls) => {
    const page = await openWidget(storage);
    await page.waitFor(() => document.querySelector(".widget, .widget-tab") !== null);
    const state = await page.evaluate(() => ({
      face: document.querySelector(".widget-tab") ? "collapsed" : "expanded",
      edge: document.querySelector(".widget-tab")?.getAttribute("data-edge") ?? "top",
    }));
    expect(state).toEqual({ face, edge });
    const sent = (await commands(page)).filter((m) => m.cmd === "set_widget_collapsed");
    expect(sent.map((m) => m.args.collapsed)).toEqual(calls);
  });

  it("adopts the snap's answer on mount and writes it, and follows 'widget:edge' with edge names only", async () => {
    const page = await openWidget({ "quorvel.widget-collapsed": "1" }, TAB_SIZE.side, { set_widget_collapsed: "right" });
    await page.waitFor(() => document.querySelector(".widget-tab")?.getAttribute("data-edge") === "right");
    for (const [payload, edge] of [["bottom", "bottom"], ["", "bottom"], ["sideways", "bottom"], [null, "bottom"], ["left", "left"]]) {
      await send(page, "widget:edge", payload);
      await page.waitFor((e) => document.querySelector(".widget-tab")?.getAttribute("data-edge") === e, edge);
    }
    await storedAs("quorvel.widget-edge", "left");
  });
});

describe("the tab", () => {
  const EDGES = [
    // edge, size, shape insets (top right bottom left), corner radii, gradient, shadow, vertical clock
    ["top", TAB_SIZE.horizontal, [0, 14, 6, 14], "0px 0px 16px 16px", "180deg", "0px 2px 8px", false],
    ["bottom", TAB_SIZE.horizontal, [6, 14, 0, 14], "16px 16px 0px 0px", "0deg", "0px -2px 8px", false],
    ["left", TAB_SIZE.side, [14, 6, 14, 0], "0px 16px 16px 0px", "90deg", "2px 0px 8px", true],
    ["right", TAB_SIZE.side, [14, 0, 14, 6], "16px 0px 0px 16px", "270deg", "-2px 0px 8px", true],
  ] as const;

  it.each(EDGES)("on the %s edge fills its %j window with its shape", async (edge, size, insets, radii, gradient, shadow, vertical) => {
    const page = await openWidget({ "quorvel.widget-collapsed": "1", "quorvel.widget-edge": edge }, size, { set_widget_collapsed: edge });
    await page.waitFor(() => document.querySelector(".widget-tab") !== null);
    const shape = await page.evaluate(() => {
      const tab = document.querySelector(".widget-tab")!.getBoundingClientRect();
      const element = document.querySelector(".widget-tab-shape")!;
      const box = element.getBoundingClientRect();
      const style = getComputedStyle(element);
      const fillets = ["::before", "::after"].map((pseudo) => {
        const s = getComputedStyle(element, pseudo);
        return { width: s.width, height: s.height, image: s.backgroundImage };
      });
      return {
        tab: [tab.width, tab.height],
        insets: [box.top - tab.top, tab.right - box.right, tab.bottom - box.bottom, box.left - tab.left],
        radii: [style.borderTopLeftRadius, style.borderTopRightRadius, style.borderBottomRightRadius, style.borderBottomLeftRadius].join(" "),
        gradient: style.backgroundImage,
        shadow: style.boxShadow,
        fillets,
        vertical: document.querySelector(".widget-vclock") !== null,
        row: document.querySelector(".widget-tab .widget-clock") !== null,
        content: getComputedStyle(document.querySelector(".widget-tab-content")!).flexDirection,
        title: document.querySelector(".widget-tab")!.getAttribute("title"),
      };
    });
    expect(shape.tab).toEqual([size.width, size.height]);
    expect(shape.insets).toEqual(insets);
    expect(shape.radii).toBe(radii);
    expect(shape.gradient).toMatch(new RegExp(`^linear-gradient\\((${gradient}, )?rgb\\(228, 231, 235\\), rgb\\(255, 255, 255\\)\\)$`));
    expect(shape.shadow).toContain(shadow);
    for (const fillet of shape.fillets) {
      expect(fillet).toMatchObject({ width: "14px", height: "14px" });
      expect(fillet.image).toMatch(/^radial-gradient\(circle at/);
    }
    expect({ vertical: shape.vertical, row: shape.row }).toEqual({ vertical, row: !vertical });
    expect(shape.content).toBe(vertical ? "column" : "row");
    expect(shape.title).toBe("Clic para abrir · arrastra para mover");
    for (const theme of ["light", "dark"]) {
      await suite.control.evaluate((dark) => localStorage.setItem("quorvel.settings", JSON.stringify({ darkMode: dark })), theme === "dark");
      await page.waitFor((t) => document.documentElement.dataset.theme === t, theme);
      await page.screenshot(suite.artefact(`widget-tab-${edge}-${theme}.png`));
    }
  });

  it("shows the pending count, or the double check when nothing is pending", async () => {
    const page = await openWidget({ "quorvel.widget-collapsed": "1" }, TAB_SIZE.horizontal, { set_widget_collapsed: "top" });
    await setClock(page, "2025-03-04T10:30:00");
    await page.waitFor(() => document.querySelector(".tab-count.clear") !== null);
    await suite.control.evaluate((tasks) => localStorage.setItem("quorvel.tasks", tasks), JSON.stringify([task("a", "2025-03-04"), task("b", "2025-03-01")]));
    await page.waitFor(() => document.querySelector(".tab-count:not(.clear) b")?.textContent === "2");
    expect(await page.evaluate(() => document.querySelector(".tab-count")!.getAttribute("title"))).toBe("2 pendientes");
  });

  it.each([
    ["3 across and 1 down is a click", 3, 1, 0, "expand"],
    ["4 across is a click", -4, 0, 0, "expand"],
    ["5 down starts a drag", 0, 5, 0, "drag"],
    ["3 across and 2 up starts a drag", 3, -2, 0, "drag"],
    ["the right button does nothing", 0, 0, 2, "nothing"],
    ["the middle button does nothing", 10, 10, 1, "nothing"],
  ])("a press that moves %s", async (_name, dx, dy, button, outcome) => {
    const page = await openWidget({ "quorvel.widget-collapsed": "1" }, TAB_SIZE.horizontal, {
      set_widget_collapsed: "top",
      drag_widget_tab: "left",
    });
    await page.waitFor(() => document.querySelector(".widget-tab") !== null);
    await page.evaluate(() => window.__bridgeLog.splice(0));
    await pressTab(page, dx, dy, button);
    if (outcome === "expand") {
      await page.waitFor(() => document.querySelector(".widget") !== null);
      expect(await commands(page)).toEqual([{ cmd: "set_widget_collapsed", args: { collapsed: false } }]);
      await storedAs("quorvel.widget-collapsed", "0");
    } else if (outcome === "drag") {
      await page.waitFor(() => document.querySelector(".widget-tab")?.getAttribute("data-edge") === "left");
      expect(await commands(page)).toEqual([{ cmd: "drag_widget_tab", args: {} }]);
      await storedAs("quorvel.widget-edge", "left");
    } else {
      expect(await commands(page)).toEqual([]);
      expect(await page.evaluate(() => document.querySelector(".widget-tab") !== null)).toBe(true);
    }
  });

  it("keeps its edge when a drag answers no edge", async () => {
    const page = await openWidget({ "quorvel.widget-collapsed": "1", "quorvel.widget-edge": "bottom" }, TAB_SIZE.horizontal, {
      set_widget_collapsed: "bottom",
      drag_widget_tab: "",
    });
    await page.waitFor(() => document.querySelector(".widget-tab") !== null);
    await pressTab(page, 20, 0);
    await page.waitFor(() => window.__bridgeLog.some((m) => m.cmd === "drag_widget_tab"));
    expect(await page.evaluate(() => document.querySelector(".widget-tab")!.getAttribute("data-edge"))).toBe("bottom");
  });
});

describe("the card", () => {
  const categories = [
    { id: "Empresa", name: "Trabajo", color: "#4f72e8", icon: "briefcase" },
    { id: "Casa", name: "Casa", color: "#0ea5a3", icon: "home" },
  ];
  const daily = { freq: "daily", interval: 1, weekdays: [], end: "never" };
  const TASKS = [
    task("Informe", "2025-03-04", { category: "Casa" }),
    task("Vencida", "2025-03-01"),
    task("Rango", "2025-03-06", { startAt: "2025-03-02", progress: 10 }),
    task("Serie", "2025-03-01", { recurrence: daily, category: "Desconocida" }),
    task("Hecha", "2025-03-04", { status: "completed" }),
    task("Mañana", "2025-03-05"),
    task("Llamada", "2025-03-04T16:00", { kind: "meeting" }),
  ];
  const MEETINGS = [
    { id: "m1", subject: "", start: "2025-03-04T08:30", location: "", link: "", category: "", account: "" },
    { id: "m2", subject: "Otro día", start: "2025-03-05T08:30", location: "", link: "", category: "", account: "" },
  ];

  async function openCard(tasks: unknown[], darkMode = false) {
    const page = await openWidget({
      "quorvel.tasks": JSON.stringify(tasks),
      "quorvel.settings": JSON.stringify({ categories, darkMode }),
    });
    await setClock(page, "2025-03-04T10:30:00");
    await page.waitFor(() => document.querySelector(".widget-hero-date")?.textContent === "martes 4 de marzo");
    return page;
  }

  it("lists today's pending items with their lines, the counts and the clock", async () => {
    const page = await openCard(TASKS);
    await send(page, "meetings:update", MEETINGS);
    await page.waitFor(() => document.querySelectorAll(".widget-task").length === 6);
    expect(await texts(page, ".widget-task-title")).toEqual(["Informe", "Rango", "Serie", "Vencida", "Reunión", "Llamada"]);
    expect(await texts(page, ".widget-task-time")).toEqual([
      "Casa",
      "Día 3/510%",
      "Desconocida",
      "Vencida · 1 mar",
      "08:30 · Reunión",
      "16:00 · Reunión",
    ]);
    const card = await page.evaluate(() => ({
      clock: document.querySelector(".widget-clock.large")!.textContent,
      pill: document.querySelector(".widget-pill")!.textContent,
      clear: document.querySelector(".widget-pill")!.classList.contains("clear"),
      progress: document.querySelector(".widget-progress > span")!.textContent,
      fill: (document.querySelector(".widget-progress-fill") as HTMLElement).style.width,
      overdue: [...document.querySelectorAll(".widget-task.overdue .widget-task-title")].map((e) => e.textContent),
      behind: document.querySelector(".widget-range")!.classList.contains("behind"),
      kinds: [...document.querySelectorAll(".widget-task")].map((e) => [e.getAttribute("data-kind"), e.getAttribute("data-source")]),
      accents: [...document.querySelectorAll(".widget-task")].map((e) => getComputedStyle(e).borderLeftColor),
      checks: [...document.querySelectorAll(".widget-check")].map((e) => e.getAttribute("title")),
    }));
    expect(card).toEqual({
      clock: "10:30",
      pill: "6 pendientes",
      clear: false,
      progress: "1/7",
      fill: "14%",
      overdue: ["Vencida"],
      behind: true,
      kinds: [["task", null], ["task", null], ["task", null], ["task", null], ["meeting", "outlook"], ["meeting", null]],
      accents: [
        "rgb(14, 165, 163)",
        "rgb(79, 114, 232)",
        "rgb(67, 97, 238)",
        "rgb(229, 72, 77)",
        "rgb(194, 104, 15)",
        "rgb(194, 104, 15)",
      ],
      checks: ["Marcar completada", "Marcar completada", "Marcar completada", "Marcar completada", "Marcar atendida", "Marcar atendida"],
    });
    await page.screenshot(suite.artefact("widget-card-light.png"));
  });

  it.each([
    ["an empty day", [], "Sin nada para hoy", "0/0", "0%"],
    ["everything done", [task("a", "2025-03-04", { status: "completed" }), task("b", "2025-03-04", { status: "completed" }), task("c", "2025-03-04", { status: "completed" })], "¡Todo listo por hoy!", "3/3", "100%"],
  ])("%s", async (_name, tasks, empty, progress, fill) => {
    const page = await openCard(tasks, true);
    const card = await page.evaluate(() => ({
      empty: document.querySelector(".widget-empty")?.textContent,
      progress: document.querySelector(".widget-progress > span")!.textContent,
      fill: (document.querySelector(".widget-progress-fill") as HTMLElement).style.width,
      pill: document.querySelector(".widget-pill.clear")?.textContent,
      pillColour: getComputedStyle(document.querySelector(".widget-pill")!).backgroundImage,
    }));
    expect(card).toEqual({ empty, progress, fill, pill: "Al día", pillColour: "linear-gradient(90deg, rgb(46, 160, 67), rgb(46, 160, 67))" });
    await page.screenshot(suite.artefact(`widget-card-${tasks.length ? "done" : "empty"}-dark.png`));
  });

  it("sends its buttons' commands", async () => {
    const page = await openCard([task("Informe", "2025-03-04")]);
    await page.evaluate(() => window.__bridgeLog.splice(0));
    for (const title of ["Nueva tarea rápida", "Abrir Quorvel", "Ver detalle"]) await click(page, `[title="${title}"]`);
    const sent = await commands(page);
    expect(sent.map((m) => m.cmd)).toEqual(["show_quickadd", "show_main", "show_detail"]);
    expect(sent[2]!.args.item).toMatchObject({ id: "Informe", title: "Informe", dueAt: "2025-03-04" });
    await click(page, '[title="Replegar a pestaña"]');
    await page.waitFor(() => document.querySelector(".widget-tab") !== null);
    expect((await commands(page)).at(-1)).toEqual({ cmd: "set_widget_collapsed", args: { collapsed: true } });
    await storedAs("quorvel.widget-collapsed", "1");
  });

  it("marks the header, its bar and its date as drag regions, not its buttons", async () => {
    const page = await openCard([]);
    const regions = await page.evaluate(() => [...document.querySelectorAll('[data-drag-region="true"]')].map((e) => e.className));
    expect(regions).toEqual(["widget-hero", "widget-hero-bar", "widget-hero-date"]);
  });

  it("toggles done: tells the main window, and keeps the stored state off for the quiet time unless woken", async () => {
    const page = await openCard([task("Vencida", "2025-03-01"), task("Informe", "2025-03-04")]);
    // A clock held still: the quiet time after a toggle never ends by itself.
    await setClock(page, "2025-03-04T10:30:00", { still: true });
    await send(page, "meetings:update", [MEETINGS[0]]);
    await page.waitFor(() => document.querySelectorAll(".widget-task").length === 3);
    await page.evaluate(() => (document.querySelector(".widget-task.overdue .widget-check") as HTMLElement).click());
    await page.waitFor(() => document.querySelectorAll(".widget-task").length === 2);
    // The overdue task is done: it leaves the list and the total; the done count does not grow.
    expect(await page.evaluate(() => document.querySelector(".widget-progress > span")!.textContent)).toBe("0/2");
    await page.evaluate(() => (document.querySelector('.widget-task[data-source="outlook"] .widget-check') as HTMLElement).click());
    await page.waitFor(() => document.querySelectorAll(".widget-task").length === 1);
    expect(await emitted(page)).toEqual([
      { event: "widget:toggle", payload: { id: "Vencida", date: "2025-03-04" } },
      { event: "widget:toggle", payload: { id: "outlook:m1", date: "2025-03-04" } },
    ]);
    // The stores still hold the old state: a storage event inside the quiet time does not bring it back…
    await suite.control.evaluate(() => localStorage.setItem("test.touch", String(Math.random())));
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 1100)));
    expect(await page.evaluate(() => document.querySelectorAll(".widget-task").length)).toBe(1);
    // …a wake does at once.
    await send(page, "widget:wake", null);
    await page.waitFor(() => document.querySelectorAll(".widget-task").length === 3);
  });

  it("reads the stores again at the first tick after the quiet time", async () => {
    const page = await openCard([task("Informe", "2025-03-04")]);
    await setClock(page, "2025-03-04T10:30:00", { still: true });
    await page.evaluate(() => (document.querySelector(".widget-check") as HTMLElement).click());
    await page.waitFor(() => document.querySelector(".widget-empty") !== null);
    await setClock(page, "2025-03-04T10:30:01.801", { still: true, wake: false });
    await page.waitFor(() => document.querySelectorAll(".widget-task").length === 1, undefined, 5000);
  });

  it("turns to the next day at the first tick after midnight", async () => {
    const page = await openCard([task("Hoy", "2025-03-04"), task("Mañana", "2025-03-05")]);
    await setClock(page, "2025-03-04T23:59:59.300");
    await page.waitFor(() => document.querySelector(".widget-hero-date")?.textContent === "martes 4 de marzo");
    await page.waitFor(() => document.querySelector(".widget-hero-date")?.textContent === "miércoles 5 de marzo", undefined, 5000);
    expect(await texts(page, ".widget-task-title")).toEqual(["Hoy", "Mañana"]);
    expect(await page.evaluate(() => document.querySelector(".widget-clock.large")!.textContent)).toBe("0:00");
  });

  it("reads nothing on its ticks while hidden, and the stores again once shown", async () => {
    const page = await openCard([task("Hoy", "2025-03-04")]);
    const showAs = (state: "hidden" | "visible") =>
      page.evaluate((value) => {
        Object.defineProperty(document, "visibilityState", { value, configurable: true });
        document.dispatchEvent(new Event("visibilitychange"));
      }, state);
    await showAs("hidden");
    await setClock(page, "2025-03-05T09:00:00", { wake: false });
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 2200)));
    expect(await texts(page, ".widget-hero-date")).toEqual(["martes 4 de marzo"]);
    await showAs("visible");
    await page.waitFor(() => document.querySelector(".widget-hero-date")?.textContent === "miércoles 5 de marzo");
  });

  it("follows the stored theme", async () => {
    const page = await openCard([]);
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe("light");
    await suite.control.evaluate(() => localStorage.setItem("quorvel.settings", JSON.stringify({ darkMode: true })));
    await page.waitFor(() => document.documentElement.dataset.theme === "dark");
  });
});
