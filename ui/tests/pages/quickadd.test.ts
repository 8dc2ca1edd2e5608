import { describe, expect, it } from "vitest";
import type { PageHandle } from "./support/engines";
import { pageSuite } from "./support/pageSuite";
import { openSmallWindow } from "./smallWindow";

// The quick-add window in the page, with the test bridge as its host: the form, its kind switch and
// fields, what a save hands to the main window and in which order, and what a close keeps.

const suite = pageSuite();

const CATEGORIES = [
  { id: "Casa", name: "Casa", color: "#0ea5a3", icon: "home" },
  { id: "Empresa", name: "Trabajo", color: "#4f72e8", icon: "briefcase" },
];

async function openQuickAdd(settings: Record<string, unknown> = { categories: CATEGORIES }) {
  await suite.resetStorage({ "quorvel.settings": JSON.stringify(settings) });
  const page = await openSmallWindow(suite, "quickadd", { width: 360, height: 640 }, { hide_quickadd: null });
  await page.waitFor(() => document.querySelector(".quickadd-title") !== null);
  return page;
}

const view = (page: PageHandle) =>
  page.evaluate(() => ({
    heading: document.querySelector(".quickadd-head h2")?.textContent,
    kind: document.querySelector(".quickadd")?.getAttribute("data-kind"),
    placeholder: (document.querySelector(".quickadd-title") as HTMLInputElement).placeholder,
    notes: (document.querySelector(".quickadd-form textarea") as HTMLTextAreaElement).placeholder,
    captions: [...document.querySelectorAll(".quickadd-form .label > span")].map((e) => e.textContent),
    categories: [...document.querySelectorAll(".segmented.wrap button")].map((e) => [e.textContent, e.classList.contains("active")]),
    focused: document.activeElement?.className,
  }));

/** Types into a field as a user would: the value is set and an input event raised. */
const type = (page: PageHandle, selector: string, text: string) =>
  page.evaluate(
    ([s, t]) => {
      const field = document.querySelector(s!) as HTMLInputElement | HTMLTextAreaElement;
      const proto = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
      Object.getOwnPropertyDescriptor(proto, "value")!.set!.call(field, t);
      field.dispatchEvent(new Event("input", { bubbles: true }));
    },
    [selector, text] as const,
  );

const pressButton = (page: PageHandle, text: string) =>
  page.evaluate(
    (t) => ([...document.querySelectorAll(".quickadd button")].find((b) => b.textContent?.trim() === t) as HTMLElement).click(),
    text,
  );

/** Enter in the title field: the form's submit, through the browser's own validation. */
const submit = (page: PageHandle) => page.evaluate(() => (document.querySelector(".quickadd-form") as HTMLFormElement).requestSubmit());

const log = (page: PageHandle) => page.evaluate(() => window.__bridgeLog.filter((m) => m.cmd !== "plugin:notification_permission"));

describe("the quick-add form", () => {
  it("starts as a task in the first category, with the title focused", async () => {
    const page = await openQuickAdd();
    expect(await view(page)).toMatchObject({
      heading: "Nueva tarea rápida",
      kind: "task",
      placeholder: "¿Qué necesitas hacer?",
      notes: "Detalles (opcional)",
      categories: [["Casa", true], ["Trabajo", false]],
      focused: "quickadd-title",
    });
    expect((await view(page)).captions).toEqual(expect.arrayContaining(["Descripción", "Duración", "Categoría"]));
    await page.screenshot(suite.artefact("quickadd-task-light.png"));
  });

  it("without stored categories has no category and no category buttons", async () => {
    const page = await openQuickAdd({ categories: [] });
    expect((await view(page)).categories).toEqual([]);
    await type(page, ".quickadd-title", "Sin categoría");
    await submit(page);
    await page.waitFor(() => window.__bridgeLog.some((m) => m.cmd === "plugin:emit"));
    const [sent] = (await log(page)).filter((m) => m.cmd === "plugin:emit");
    expect((sent!.args.payload as { category: string }).category).toBe("");
  });

  it("switches to a meeting at 09:00 with date, time and link, and back to a task on the same day", async () => {
    const page = await openQuickAdd({ categories: CATEGORIES, darkMode: true });
    await pressButton(page, "Reunión");
    await page.waitFor(() => document.querySelector(".quickadd")?.getAttribute("data-kind") === "meeting");
    const meeting = await view(page);
    expect(meeting).toMatchObject({ heading: "Nueva reunión", placeholder: "Asunto de la reunión", notes: "Ubicación, agenda…" });
    expect(meeting.captions).toEqual(expect.arrayContaining(["Fecha", "Hora", "Enlace", "Categoría"]));
    expect(meeting.captions).not.toContain("Duración");
    expect(await page.evaluate(() => (document.querySelector('input[type="time"]') as HTMLInputElement).value)).toBe("09:00");
    await page.screenshot(suite.artefact("quickadd-meeting-dark.png"));
    await pressButton(page, "Tarea");
    await page.waitFor(() => document.querySelector(".quickadd")?.getAttribute("data-kind") === "task");
    expect((await view(page)).captions).not.toContain("Hora");
  });

  it("hides the recurrence fields for a range task", async () => {
    const page = await openQuickAdd();
    const recurrence = () => page.evaluate(() => [...document.querySelectorAll(".quickadd-form .label > span")].some((e) => e.textContent === "Repetir"));
    expect(await recurrence()).toBe(true);
    await pressButton(page, "Rango de fechas");
    await page.waitFor(() => [...document.querySelectorAll(".label > span")].some((e) => e.textContent === "Inicio"));
    expect(await recurrence()).toBe(false);
  });

  it("saves: hands the item to the main window, starts a blank form, then hides the window", async () => {
    const page = await openQuickAdd();
    const today = await page.evaluate(() => {
      const d = new Date();
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
    });
    await type(page, ".quickadd-title", "  Llamar a Ana ");
    await type(page, ".quickadd-form textarea", "Sobre el presupuesto");
    await pressButton(page, "Trabajo");
    await submit(page);
    await page.waitFor(() => window.__bridgeLog.some((m) => m.cmd === "hide_quickadd"));
    const sent = await log(page);
    expect(sent.map((m) => m.cmd)).toEqual(["plugin:emit", "hide_quickadd"]);
    const { event, payload } = sent[0]!.args as { event: string; payload: Record<string, unknown> };
    expect(event).toBe("quickadd:create");
    expect(payload).toMatchObject({
      kind: "task",
      title: "  Llamar a Ana ",
      notes: "Sobre el presupuesto",
      category: "Empresa",
      dueAt: today,
      recurrence: { freq: "none", interval: 1, weekdays: [], end: "never" },
      repeatEvery: 0,
      status: "pending",
      completedDates: [],
    });
    expect(Object.keys(payload)).not.toContain("link");
    // The next opening shows an empty form on the same day, with a new id.
    expect(await page.evaluate(() => (document.querySelector(".quickadd-title") as HTMLInputElement).value)).toBe("");
    await type(page, ".quickadd-title", "Otra");
    await submit(page);
    await page.waitFor(() => window.__bridgeLog.filter((m) => m.cmd === "hide_quickadd").length === 2);
    const second = (await log(page)).filter((m) => m.cmd === "plugin:emit")[1]!.args.payload as { id: string; category: string };
    expect(second.id).not.toBe(payload.id);
    expect(second.category).toBe("Casa");
  });

  it.each([
    ["an empty title", ""],
    ["a title of blanks", "   "],
  ])("does not save %s", async (_name, title) => {
    const page = await openQuickAdd();
    await type(page, ".quickadd-title", title);
    await submit(page);
    await pressButton(page, "Cancelar");
    await page.waitFor(() => window.__bridgeLog.some((m) => m.cmd === "hide_quickadd"));
    expect((await log(page)).map((m) => m.cmd)).toEqual(["hide_quickadd"]);
  });

  it("does not save a meeting whose link is no absolute address", async () => {
    const page = await openQuickAdd();
    await pressButton(page, "Reunión");
    await type(page, ".quickadd-title", "Revisión");
    await type(page, 'input[type="url"]', "meet.example");
    await submit(page);
    await type(page, 'input[type="url"]', "https://meet.example/x");
    await submit(page);
    await page.waitFor(() => window.__bridgeLog.some((m) => m.cmd === "plugin:emit"));
    const sent = (await log(page)).filter((m) => m.cmd === "plugin:emit");
    expect(sent).toHaveLength(1);
    expect(sent[0]!.args.payload).toMatchObject({ kind: "meeting", link: "https://meet.example/x", title: "Revisión" });
  });

  it("keeps what was typed when closed, for the next opening", async () => {
    const page = await openQuickAdd();
    await type(page, ".quickadd-title", "A medias");
    await pressButton(page, "Cancelar");
    await page.evaluate(() => (document.querySelector('[title="Cerrar"]') as HTMLElement).click());
    await page.waitFor(() => window.__bridgeLog.filter((m) => m.cmd === "hide_quickadd").length === 2);
    expect(await page.evaluate(() => (document.querySelector(".quickadd-title") as HTMLInputElement).value)).toBe("A medias");
    expect((await log(page)).map((m) => m.cmd)).toEqual(["hide_quickadd", "hide_quickadd"]);
  });

  it("a blank form takes the day of its showing, not of its loading", async () => {
    const page = await openQuickAdd();
    // The page was loaded yesterday: its clock moves on a day, then the window is shown again.
    await page.evaluate(() => {
      const scope = window as unknown as { Date: DateConstructor };
      const Real = scope.Date;
      const offset = 24 * 3600 * 1000;
      class Tomorrow extends Real {
        constructor(...args: unknown[]) {
          if (args.length === 0) super(Real.now() + offset);
          else super(...(args as [number]));
        }
        static override now() {
          return Real.now() + offset;
        }
      }
      scope.Date = Tomorrow as DateConstructor;
      window.dispatchEvent(new Event("focus"));
    });
    await type(page, ".quickadd-title", "Mañana");
    await submit(page);
    await page.waitFor(() => window.__bridgeLog.some((m) => m.cmd === "plugin:emit"));
    const payload = (await log(page)).find((m) => m.cmd === "plugin:emit")!.args.payload as { dueAt: string };
    const tomorrow = await page.evaluate(() => {
      const d = new Date();
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
    });
    expect(payload.dueAt).toBe(tomorrow);
  });
});
