import { describe, expect, it } from "vitest";
import type { PageHandle } from "./support/engines";
import { click, dateKeys, fill, focusField, lastHandOver, leaveField, picker, screenshot, setValue, texts, valueOf } from "./support/formDriver";
import { pageSuite } from "./support/pageSuite";
import { openSignedIn } from "./support/signedIn";

// The item editor in the main window: its fields, ranges, repetition and kinds, and the item list
// changing only through Save and Delete.
const suite = pageSuite();

// Read in the window that wrote them: another window sees a write only some time later.
const storedTasks = (page: PageHandle) =>
  page.evaluate(() => JSON.parse(localStorage.getItem("quorvel.tasks") ?? "[]") as Record<string, unknown>[]);
const heading = (page: PageHandle) => page.evaluate(() => document.querySelector(".task-editor h2")?.textContent ?? null);
const editorOpen = (page: PageHandle) => page.evaluate(() => document.querySelector(".task-editor") !== null);
const captions = (page: PageHandle) => texts(page, ".task-editor .label > span:first-child");
const active = (page: PageHandle) => texts(page, ".task-editor .segmented button.active");

async function newItem(kind: "task" | "meeting", stores: Record<string, string> = {}): Promise<PageHandle> {
  const main = await openSignedIn(suite, stores);
  if (kind === "task") await click(main, ".toolbar-right button.primary", "Nueva tarea");
  else await click(main, ".toolbar-right button.ghost-btn", "Reunión");
  await main.waitFor(() => document.querySelector(".task-editor") !== null);
  return main;
}

async function save(page: PageHandle): Promise<void> {
  await click(page, ".task-editor button[type=submit]", "Guardar");
}

describe("the item editor", () => {
  it("makes a range task: its heading follows the title, ends push each other, Save stores and hands it over", async () => {
    const main = await newItem("task");
    expect(await heading(main)).toBe("Nueva tarea");
    expect(await main.evaluate(() => document.activeElement?.closest("label")?.textContent)).toBe("Título");
    expect(await captions(main)).toEqual(["Tipo", "Título", "Descripción", "Duración", "Fecha", "Repetir aviso", "Repetir", "Categoría"]);
    await fill(main, "Título", "I");
    expect(await heading(main)).toBe("Editar tarea");
    await fill(main, "Título", "Informe ");
    await fill(main, "Fecha", "2026-03-03");
    await click(main, ".segmented button", "Rango de fechas");
    expect(await captions(main)).toEqual(["Tipo", "Título", "Descripción", "Duración", "Inicio", "Fin (entrega)", "Avisos de avance", "Categoría"]);
    expect(await texts(main, ".span-hint")).toEqual(["Activa 7 días, del 3 mar al 9 mar, avisando tu avance."]);
    expect(await texts(main, ".progress-control-note")).toHaveLength(1);
    expect((await texts(main, ".task-editor select option"))[0]).toBe("Una vez al día");

    await picker(main, "Inicio", ["2026-03-09"]);
    expect(await valueOf(main, "Fin (entrega)")).toBe("2026-03-10");
    await picker(main, "Fin (entrega)", ["2026-03-02"]);
    expect(await valueOf(main, "Inicio")).toBe("2026-03-01");
    await focusField(main, "Fin (entrega)");
    await fill(main, "Fin (entrega)", "");
    await leaveField(main);
    expect(await valueOf(main, "Fin (entrega)")).toBe("2026-03-02");
    await picker(main, "Fin (entrega)", ["2026-03-09"]);
    expect(await main.evaluate(() => document.querySelectorAll<HTMLInputElement>(".task-editor input[type=date]")[1]?.min)).toBe("2026-03-02");
    await fill(main, "Avisos de avance", "30");
    await click(main, ".segmented button", "Estudios");
    expect(await storedTasks(main)).toEqual([]);
    await save(main);

    await main.waitFor(() => document.querySelector(".task-editor") === null);
    const [saved] = await storedTasks(main);
    expect(saved).toMatchObject({
      kind: "task",
      title: "Informe ",
      startAt: "2026-03-01",
      dueAt: "2026-03-09",
      repeatEvery: 30,
      category: "Estudios",
      recurrence: { freq: "none" },
    });
    const handed = (await lastHandOver(main, (a) => (a.tasks as unknown[]).length === 1)) as { tasks: Record<string, unknown>[] };
    expect(handed.tasks).toEqual([expect.objectContaining({ id: saved!.id, startAt: "2026-03-01", dueAt: "2026-03-09", repeatEvery: 30 })]);
  });

  it("pushes a range's other end only for a day the user settled on, never for a half-typed or stepped one", async () => {
    const main = await newItem("task");
    await fill(main, "Título", "Inventario");
    await fill(main, "Fecha", "2026-12-15");
    await click(main, ".segmented button", "Rango de fechas");
    const ends = async () => [await valueOf(main, "Inicio"), await valueOf(main, "Fin (entrega)")];
    expect(await ends()).toEqual(["2026-12-15", "2026-12-21"]);

    // The end typed digit by digit: its day passes 1 December and its year 2, 20 and 202 on the way.
    await focusField(main, "Fin (entrega)");
    await main.evaluate(() => {
      const [start, end] = document.querySelectorAll<HTMLInputElement>(".task-editor input[type=date]");
      const seen: string[][] = [];
      (window as unknown as { seenEnds: string[][] }).seenEnds = seen;
      end!.addEventListener("input", () => seen.push([start!.value, end!.value]));
    });
    await main.press(await dateKeys(main, suite.engine.name, "2026-12-19"));
    const seen = await main.evaluate(() => (window as unknown as { seenEnds: string[][] }).seenEnds);
    expect(seen.map(([, end]) => end)).toContain("2026-12-01");
    expect(new Set(seen.map(([start]) => start))).toEqual(new Set(["2026-12-15"]));
    expect(await valueOf(main, "Fin (entrega)")).toBe("2026-12-19");
    // Tab goes through the field's three parts, then leaves it.
    await main.press(["Tab", "Tab", "Tab"]);
    expect(await main.evaluate(() => document.activeElement?.closest("label")?.textContent)).not.toBe("Fin (entrega)");
    expect(await ends()).toEqual(["2026-12-15", "2026-12-19"]);
    expect(await texts(main, ".span-hint")).toEqual(["Activa 5 días, del 15 dic al 19 dic, avisando tu avance."]);

    // The start's picker stepped a month on and back, past the end and back: nothing moves until
    // a day is picked, and then only when that day crosses the end.
    await picker(main, "Inicio", ["2027-01-15", "2026-12-15", "2027-01-15"]);
    expect(await ends()).toEqual(["2027-01-15", "2026-12-19"]);
    await picker(main, "Inicio", ["2027-01-20"]);
    expect(await ends()).toEqual(["2027-01-20", "2027-01-21"]);
    await picker(main, "Inicio", ["2026-12-20"]);
    expect(await ends()).toEqual(["2026-12-20", "2027-01-21"]);
    await picker(main, "Inicio", ["2026-12-10"]);
    expect(await ends()).toEqual(["2026-12-10", "2027-01-21"]);

    // Typed across the start and settled with Enter, which also saves: the start pushed first.
    await focusField(main, "Fin (entrega)");
    await main.press(await dateKeys(main, suite.engine.name, "2026-12-05"));
    expect(await ends()).toEqual(["2026-12-10", "2026-12-05"]);
    await main.press(["Enter"]);
    await main.waitFor(() => document.querySelector(".task-editor") === null);
    expect((await storedTasks(main))[0]).toMatchObject({ title: "Inventario", startAt: "2026-12-04", dueAt: "2026-12-05" });
  });

  it("settles nothing the user did not choose: a picked day leaves the field, a stepped month is dropped", async () => {
    const main = await newItem("task");
    await fill(main, "Fecha", "2026-12-10");
    await click(main, ".segmented button", "Rango de fechas");
    const ends = async () => [await valueOf(main, "Inicio"), await valueOf(main, "Fin (entrega)")];
    const focused = () => main.evaluate(() => document.activeElement?.closest("label")?.querySelector(":scope > span")?.textContent ?? null);
    expect(await ends()).toEqual(["2026-12-10", "2026-12-16"]);

    // A day picked in the start's picker: the field is left, so digits typed next reach no date of it.
    await picker(main, "Inicio", ["2026-12-15"]);
    expect(await focused()).toBeNull();
    await main.press(["1", "9"]);
    expect(await ends()).toEqual(["2026-12-15", "2026-12-16"]);
    // The end, once it has the focus, takes what is typed.
    await focusField(main, "Fin (entrega)");
    await main.press(await dateKeys(main, suite.engine.name, "2026-12-19"));
    await leaveField(main);
    expect(await ends()).toEqual(["2026-12-15", "2026-12-19"]);

    // The picker's month stepped on twice, then Escape: the field shows its day again.
    await picker(main, "Inicio", ["2027-01-15", "2027-02-15"]);
    expect(await ends()).toEqual(["2027-02-15", "2026-12-19"]);
    await main.press(["Escape"]);
    expect(await ends()).toEqual(["2026-12-15", "2026-12-19"]);
    await leaveField(main);
    expect(await ends()).toEqual(["2026-12-15", "2026-12-19"]);
    // Stepped on and left with a click elsewhere: nothing moves either.
    await picker(main, "Inicio", ["2027-01-15"]);
    await leaveField(main);
    expect(await ends()).toEqual(["2026-12-15", "2026-12-19"]);
    expect(await texts(main, ".span-hint")).toEqual(["Activa 5 días, del 15 dic al 19 dic, avisando tu avance."]);
  });

  it("repeats a task weekly: the due day's weekday, weekdays toggled in click order, an end after N times", async () => {
    const main = await newItem("task");
    await fill(main, "Título", "Gimnasio");
    await fill(main, "Fecha", "2026-03-04");
    await fill(main, "Repetir", "weekly");
    expect(await active(main)).toEqual(["Tarea", "Un día", "X", "Empresa"]);
    await click(main, ".weekday-row button", "L");
    await click(main, ".weekday-row button", "D");
    await fill(main, "Cada", "0");
    expect(await valueOf(main, "Cada")).toBe("1");
    await fill(main, "Cada", "2");
    await fill(main, "Termina", "count");
    expect(await valueOf(main, "Veces")).toBe("10");
    await fill(main, "Veces", "abc");
    expect(await valueOf(main, "Veces")).toBe("1");
    await fill(main, "Veces", "6");
    await fill(main, "Repetir", "daily");
    expect(await captions(main)).not.toContain("Días de la semana");
    await fill(main, "Repetir", "weekly");
    await fill(main, "Termina", "until");
    expect(await valueOf(main, "Hasta")).toBe("2026-03-04");
    await fill(main, "Termina", "count");
    await save(main);
    await main.waitFor(() => document.querySelector(".task-editor") === null);
    const [saved] = await storedTasks(main);
    expect(saved!.recurrence).toEqual({ freq: "weekly", interval: 2, weekdays: [3, 1, 0], end: "count", count: 6, until: "2026-03-04" });
  });

  it("makes a meeting: date and time apart, a link checked by the form, and back to a task on its day", async () => {
    const main = await newItem("meeting");
    expect(await heading(main)).toBe("Nueva reunión");
    expect(await main.evaluate(() => document.querySelector(".task-editor")?.getAttribute("data-kind"))).toBe("meeting");
    expect(await captions(main)).toEqual(["Tipo", "Título", "Descripción", "Fecha", "Hora", "Enlace de la reunión", "Repetir", "Categoría"]);
    expect(await active(main)).toEqual(["Reunión", "Personal"]);
    expect(await valueOf(main, "Hora")).toBe("09:00");
    expect(await main.evaluate(() => document.querySelector("textarea")?.placeholder)).toBe("Ubicación, agenda, notas…");
    await fill(main, "Título", "Comité");
    await fill(main, "Fecha", "2026-03-04");
    await fill(main, "Hora", "14:30");
    await fill(main, "Hora", "");
    await fill(main, "Fecha", "");
    expect([await valueOf(main, "Fecha"), await valueOf(main, "Hora")]).toEqual(["2026-03-04", "14:30"]);

    await fill(main, "Enlace de la reunión", "sala grande");
    expect(await main.evaluate(() => document.querySelector<HTMLFormElement>(".task-editor")?.checkValidity())).toBe(false);
    await save(main);
    expect(await editorOpen(main)).toBe(true);
    await fill(main, "Enlace de la reunión", "https://meet.example/abc");
    await click(main, ".segmented button", "Tarea");
    expect(await valueOf(main, "Fecha")).toBe("2026-03-04");
    await click(main, ".segmented button", "Reunión");
    expect(await valueOf(main, "Hora")).toBe("09:00");
    await fill(main, "Hora", "14:30");
    await save(main);
    await main.waitFor(() => document.querySelector(".task-editor") === null);
    expect((await storedTasks(main))[0]).toMatchObject({ kind: "meeting", title: "Comité", dueAt: "2026-03-04T14:30", link: "https://meet.example/abc", category: "Personal" });
  });

  it("moves a range's progress in steps of five, completes it at 100, and drops it when turned into a meeting", async () => {
    const main = await newItem("task");
    await fill(main, "Título", "Entrega");
    await fill(main, "Fecha", "2026-03-03");
    await click(main, ".segmented button", "Rango de fechas");
    const slider = ".task-editor .progress-control input[type=range]";
    expect(await main.evaluate((sel) => document.querySelector<HTMLInputElement>(sel)?.step, slider)).toBe("5");
    await setValue(main, slider, "100");
    expect(await texts(main, ".progress-control-note")).toEqual(["Completada"]);
    expect(await texts(main, ".progress-control-mark")).toEqual([]);
    await setValue(main, slider, "40");
    expect(await texts(main, ".progress-control-head strong")).toEqual(["40%"]);
    await click(main, ".segmented button", "Reunión");
    await click(main, ".segmented button", "Tarea");
    expect(await active(main)).toContain("Un día");
    await save(main);
    await main.waitFor(() => document.querySelector(".task-editor") === null);
    const [saved] = await storedTasks(main);
    expect(saved).toMatchObject({ kind: "task", dueAt: "2026-03-09", status: "pending" });
    expect(saved).not.toHaveProperty("startAt");
    expect(saved).not.toHaveProperty("progress");
  });

  it("changes nothing without Save: a blank title, Cancel, the close button, Delete on a new item, the backdrop", async () => {
    const main = await newItem("task");
    await fill(main, "Título", "   ");
    await save(main);
    expect(await editorOpen(main)).toBe(true);
    await main.evaluate(() => document.querySelector<HTMLElement>(".sheet-backdrop")?.click());
    await main.evaluate(() => document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
    expect(await editorOpen(main)).toBe(true);
    await click(main, ".task-editor button", "Eliminar");
    expect(await editorOpen(main)).toBe(false);
    for (const close of [["button", "Cancelar"], [".task-editor .icon-button", "Cerrar"]] as const) {
      await click(main, ".toolbar-right button.primary", "Nueva tarea");
      await fill(main, "Título", "Borrador");
      await click(main, close[0], close[1]);
      expect(await editorOpen(main)).toBe(false);
    }
    expect(await storedTasks(main)).toEqual([]);
  });
});

describe("the item editor's look", () => {
  it.each(["light", "dark"])("keeps screenshots of a range task and a meeting, %s", async (theme) => {
    const main = await newItem("task", { "quorvel.settings": JSON.stringify({ darkMode: theme === "dark" }) });
    await fill(main, "Título", "Informe trimestral");
    await click(main, ".segmented button", "Rango de fechas");
    await screenshot(main, suite.artefact(`editor-range-${theme}.png`));
    await click(main, ".segmented button", "Reunión");
    await fill(main, "Repetir", "weekly");
    await screenshot(main, suite.artefact(`editor-meeting-${theme}.png`));
  });
});
