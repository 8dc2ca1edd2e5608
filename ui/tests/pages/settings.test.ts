import { describe, expect, it } from "vitest";
import type { PageHandle } from "./support/engines";
import { click, fill, lastHandOver, screenshot, sent, texts, traffic, valueOf } from "./support/formDriver";
import { pageSuite } from "./support/pageSuite";
import { openSignedIn } from "./support/signedIn";

// The settings sheet: every control hands a whole new settings record to the main window at once,
// which stores it and sends it to the reminders; the sound preview and its stop go to the back end.
const suite = pageSuite();

// Read in the window that wrote them: another window sees a write only some time later.
const storedSettings = (page: PageHandle) =>
  page.evaluate(() => JSON.parse(localStorage.getItem("quorvel.settings") ?? "{}") as Record<string, unknown>);

async function openSettings(stores: Record<string, string> = {}): Promise<PageHandle> {
  const main = await openSignedIn(suite, stores, { width: 880, height: 900 });
  await click(main, ".top-actions .icon-button", "Configuración");
  await main.waitFor(() => document.querySelector(".settings-sheet") !== null);
  return main;
}

/** Where the focus is: "sheet" inside the open sheet, else the title of the element that has it. */
const focusAt = (page: PageHandle) =>
  page.evaluate(() => {
    const at = document.activeElement as HTMLElement | null;
    if (at?.closest(".sheet")) return "sheet";
    return at?.title || at?.tagName || null;
  });

const catRows = (page: PageHandle) =>
  page.evaluate(() =>
    [...document.querySelectorAll(".cat-row")].map((row) =>
      [...row.querySelectorAll<HTMLInputElement | HTMLSelectElement>("input, select")].map((field) => field.value),
    ),
  );

async function setCatField(page: PageHandle, row: number, selector: string, value: string): Promise<void> {
  await page.evaluate(
    ([index, sel, val]) => {
      const field = document.querySelectorAll(".cat-row")[index]?.querySelector<HTMLInputElement | HTMLSelectElement>(sel);
      if (!field) throw new Error(`no ${sel} in row ${index}`);
      Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field) as object, "value")?.set?.call(field, val);
      field.dispatchEvent(new Event("input", { bubbles: true }));
      field.dispatchEvent(new Event("change", { bubbles: true }));
    },
    [row, selector, value] as [number, string, string],
  );
}

describe("the settings sheet's look", () => {
  it("keeps its head in view while its content scrolls, and draws a disabled button as disabled", async () => {
    const main = await openSettings();
    await main.evaluate(() => {
      const sheet = document.querySelector(".settings-sheet")!;
      sheet.scrollTop = sheet.scrollHeight;
    });
    await main.waitFor(() => document.querySelector(".settings-sheet")!.scrollTop > 100);
    const headShown = await main.evaluate(() => {
      const sheet = document.querySelector(".settings-sheet")!.getBoundingClientRect();
      const close = document.querySelector(".settings-sheet .sheet-head .icon-button")!.getBoundingClientRect();
      return close.top >= sheet.top && close.bottom <= sheet.bottom && document.elementFromPoint(close.x + close.width / 2, close.y + close.height / 2)?.closest(".sheet-head .icon-button") !== null;
    });
    expect(headShown).toBe(true);
    await screenshot(main, suite.artefact("settings-scrolled.png"));
    await main.evaluate(() => (document.querySelector(".settings-sheet")!.scrollTop = 0));
    await click(main, ".cloud-actions button", "Cambiar contraseña");
    const looks = await main.evaluate(() => {
      const save = [...document.querySelectorAll<HTMLButtonElement>(".cloud-account button")].find((b) => b.textContent?.trim() === "Guardar")!;
      const enabled = getComputedStyle(document.querySelector(".cloud-actions button")!).opacity;
      return { disabled: save.disabled, opacity: Number(getComputedStyle(save).opacity), enabled: Number(enabled) };
    });
    expect(looks.disabled).toBe(true);
    expect(looks.opacity).toBeLessThan(0.7);
    expect(looks.enabled).toBe(1);
  });
});

describe("a sheet opened from the keyboard", () => {
  it("takes the focus, keeps Tab and Shift+Tab inside, and gives the focus back as it closes", async () => {
    const main = await openSignedIn(suite, {}, { width: 880, height: 900 });
    for (const [opener, sheet] of [
      ["Configuración", ".settings-sheet"],
      ["Nueva tarea", ".task-editor"],
    ] as const) {
      await main.evaluate(
        (title) =>
          [...document.querySelectorAll<HTMLElement>(".top-actions .icon-button, .toolbar-right button")]
            .find((b) => b.title === title || b.textContent?.trim() === title)
            ?.focus(),
        opener,
      );
      await main.press(["Enter"]);
      await main.waitFor((selector) => document.querySelector(selector) !== null, sheet);
      await main.waitFor(() => document.activeElement?.closest(".sheet") !== null);
      if (sheet === ".task-editor") {
        expect(await main.evaluate(() => document.activeElement?.closest("label")?.textContent)).toBe("Título");
      }
      // Round the sheet's controls both ways, past its last and first ones.
      const seen = new Set<string | null>();
      for (const key of ["Tab", "Shift+Tab"]) {
        for (let i = 0; i < 45; i++) {
          await main.press([key]);
          seen.add(await focusAt(main));
        }
      }
      expect([...seen]).toEqual(["sheet"]);
      // Enter on the editor's first control after a round of Tabs opens nothing over it.
      expect(await main.evaluate(() => document.querySelectorAll(".sheet").length)).toBe(1);
      await main.evaluate((selector) => document.querySelector<HTMLElement>(`${selector} .sheet-head .icon-button`)?.click(), sheet);
      await main.waitFor((selector) => document.querySelector(selector) === null, sheet);
      expect(await main.evaluate(() => {
        const at = document.activeElement as HTMLElement | null;
        return at?.title || at?.textContent?.trim();
      })).toBe(opener);
    }
  });
});

describe("the settings sheet", () => {
  it("shows every block with its texts and the stored values", async () => {
    const main = await openSettings();
    expect(await texts(main, ".settings-sheet h2")).toEqual(["Configuración"]);
    expect(await texts(main, ".settings-sheet .label > span:first-child")).toEqual([
      "Categorías", "Días laborales", "Inicio", "Fin", "Avisar antes de una reunión (alarma)", "Sonido de notificación", "Sonido de alarma",
    ]);
    expect(await texts(main, ".toggle-row")).toEqual(["Solo alertar en horario laboral", "Leer también el calendario de Outlook clásico (opcional)", "Modo oscuro"]);
    expect(await catRows(main)).toEqual([
      ["#4f72e8", "Empresa", "briefcase"],
      ["#8b5cf6", "Estudios", "graduation"],
      ["#0ea5a3", "Personal", "calendar"],
    ]);
    expect(await texts(main, ".cat-row:first-child select option")).toEqual([
      "Maletín", "Birrete", "Calendario", "Casa", "Corazón", "Estrella", "Dólar", "Código", "Libro", "Pesa", "Carrito", "Avión", "Personas", "Café",
    ]);
    expect(await texts(main, ".settings-sheet .segmented button")).toEqual(["Dom", "Lun", "Mar", "Mié", "Jue", "Vie", "Sáb"]);
    expect(await texts(main, ".settings-sheet .segmented button.active")).toEqual(["Lun", "Mar", "Mié", "Jue", "Vie"]);
    expect([await valueOf(main, "Inicio"), await valueOf(main, "Fin")]).toEqual(["08:00", "17:00"]);
    expect(await texts(main, ".sound-picker option")).toEqual(["Alarma 1", "Alarma 2", "Alarma 3", "Timbre 1", "Timbre 2", "Campanas"]);
  });

  it("edits the categories: add, rename, recolour, change the icon, delete down to none", async () => {
    const main = await openSettings();
    await click(main, ".cat-editor .ghost-btn", "Añadir categoría");
    let categories = (await storedSettings(main)).categories as Record<string, string>[];
    expect(categories).toHaveLength(4);
    expect(categories[3]).toMatchObject({ name: "Nueva", color: "#6b7280", icon: "star" });
    expect(categories[3]!.id).toMatch(/^[0-9a-f-]{36}$/);
    await setCatField(main, 0, ".cat-name", "Oficina");
    await setCatField(main, 0, ".cat-color", "#123abc");
    await setCatField(main, 0, "select", "code");
    categories = (await storedSettings(main)).categories as Record<string, string>[];
    expect(categories[0]).toEqual({ id: "Empresa", name: "Oficina", color: "#123abc", icon: "code" });
    for (let left = 3; left >= 0; left--) {
      await click(main, ".cat-del", "Eliminar");
      await main.waitFor((rows) => document.querySelectorAll(".cat-row").length === rows, left);
    }
    expect((await storedSettings(main)).categories).toEqual([]);
    expect(await texts(main, ".cat-editor button")).toEqual(["Añadir categoría"]);
  });

  it("work days stay ascending, hours may be emptied, choices store their values", async () => {
    const main = await openSettings();
    await click(main, ".settings-sheet .segmented button", "Lun");
    await click(main, ".settings-sheet .segmented button", "Dom");
    await click(main, ".settings-sheet .segmented button", "Lun");
    await fill(main, "Inicio", "");
    await fill(main, "Fin", "18:30");
    await click(main, ".toggle-row", "Solo alertar en horario laboral");
    await click(main, ".toggle-row", "Leer también el calendario de Outlook clásico (opcional)");
    await fill(main, "Avisar antes de una reunión (alarma)", "60");
    await fill(main, "Sonido de notificación", "none");
    expect(await storedSettings(main)).toMatchObject({
      workDays: [0, 1, 2, 3, 4, 5],
      workStart: "",
      workEnd: "18:30",
      notifyInWorkHoursOnly: false,
      outlookEnabled: true,
      meetingAlertMinutes: 60,
      notificationSound: "none",
    });
    const handed = (await lastHandOver(main, (a) => (a.settings as { notificationSound?: string }).notificationSound === "none")) as {
      settings: Record<string, unknown>;
    };
    expect(handed.settings).toMatchObject({ workDays: [0, 1, 2, 3, 4, 5], meetingAlertMinutes: 60, notificationSound: "none" });
  });

  it("plays the chosen alarm sound, plays the stored one again, and stops the preview when it closes", async () => {
    const main = await openSettings();
    await fill(main, "Sonido de alarma", "Ring03");
    expect((await storedSettings(main)).alarmSound).toBe("Ring03");
    await click(main, ".sound-picker .icon-button", "Escuchar");
    await click(main, ".settings-sheet .sheet-head .icon-button", "Cerrar");
    expect(await main.evaluate(() => document.querySelector(".settings-sheet") === null)).toBe(true);
    const sounds = (await traffic(main)).filter((name) => name.includes("alarm"));
    expect(sounds).toEqual(["preview_alarm_sound", "preview_alarm_sound", "stop_alarm_preview"]);
    expect(await sent(main, "preview_alarm_sound")).toEqual([{ name: "Ring03" }, { name: "Ring03" }]);
  });

  it("dark mode switches the theme at once and goes to the reminders with the rest", async () => {
    const main = await openSettings();
    await click(main, ".toggle-row", "Modo oscuro");
    expect(await main.evaluate(() => document.documentElement.dataset.theme)).toBe("dark");
    expect((await storedSettings(main)).darkMode).toBe(true);
    const handed = (await lastHandOver(main, (a) => (a.settings as { darkMode?: boolean }).darkMode === true)) as { settings: Record<string, unknown> };
    expect(handed.settings.darkMode).toBe(true);
  });
});

describe("the settings sheet's look", () => {
  it.each(["light", "dark"])("keeps a screenshot, %s", async (theme) => {
    const main = await openSettings({ "quorvel.settings": JSON.stringify({ darkMode: theme === "dark" }) });
    await main.setViewport({ width: 880, height: 1200 });
    await screenshot(main, suite.artefact(`settings-${theme}.png`));
  });
});
