import { format } from "date-fns";
import { describe, expect, it } from "vitest";
import type { MailMessage } from "../../src/model/records";
import { task } from "./support/cloudDevice";
import type { PageHandle } from "./support/engines";
import { click, screenshot, sent, setValue, texts } from "./support/formDriver";
import { account, heldCount, holdReplies, hostEvents, mailReplies, message, pick, release, reply, typeQuickly } from "./support/mailData";
import { pageSuite } from "./support/pageSuite";
import { openSignedIn } from "./support/signedIn";

// The mail viewer sheet of the main window: the list with its filters, search and pages, the
// reading view with its actions, a mail opened from a task's detail, and a running
// synchronisation.

const suite = pageSuite();

const ana = account("a1", "ana@empresa.es", { category: "Estudios" });
const uni = account("a2", "ana@uni.edu", { lastError: "No se encontró el servidor mail.uni.edu" });
const now = new Date();
const todayAt = (time: string) => `${format(now, "yyyy-MM-dd")}T${time}`;

const INVITE = message("m1", {
  subject: "Revisión trimestral",
  date: todayAt("08:07"),
  preview: "Te invito a la revisión del trimestre",
  hasInvite: true,
});
const NAMELESS = message("m2", { fromName: "", fromEmail: "avisos@banco.es", subject: "Extracto", date: `${now.getFullYear()}-01-15T10:00`, folder: "Archivo/2024", accountId: "a2" });
const OLD = message("m3", { subject: "<b>Hola</b>", date: "2023-03-03T14:05", messageId: "", accountId: "gone", hasRaw: false, preview: "" });
const FOLDERS = ["Bandeja de entrada", "Archivo/2024", "Enviados"];

/** Opens the mail viewer of a signed-in main window whose back end answers the mail commands so. */
async function openViewer(replies: Record<string, unknown> = {}, stores: Record<string, string> = {}): Promise<PageHandle> {
  const main = await openSignedIn(suite, stores, { width: 1000, height: 860 });
  await main.evaluate((table) => Object.assign(window.__bridgeReplies, table), mailReplies({ mail_folders: FOLDERS, ...replies }));
  await click(main, ".top-actions .icon-button", "Correo");
  await main.waitFor(() => document.querySelector(".mail-sheet") !== null);
  return main;
}

const listed = (page: PageHandle) => page.evaluate(() => document.querySelectorAll(".mail-row").length);
const lastQuery = async (page: PageHandle) => (await sent(page, "mail_messages")).at(-1);
const page = (from: number, count: number, fields: Partial<MailMessage> = {}) =>
  Array.from({ length: count }, (_, i) => message(`p${from + i}`, fields));

describe("the mail viewer", () => {
  it("without accounts only invites to connect them, and goes to the settings", async () => {
    const main = await openViewer();
    await main.waitFor(() => document.querySelector(".mail-empty b") !== null);
    expect(await texts(main, ".mail-sheet .mail-empty > *")).toEqual([
      "",
      "Conecta tus correos",
      "Añade tus cuentas en Configuración: la app descargará y guardará todo tu correo e invitaciones, sin depender de Outlook.",
      "Ir a Configuración",
    ]);
    expect(await main.evaluate(() => [document.querySelector(".mail-toolbar"), document.querySelector('.mail-sheet [title="Sincronizar ahora"]')])).toEqual([null, null]);
    await click(main, ".mail-empty .primary", "Ir a Configuración");
    await main.waitFor(() => document.querySelector(".settings-sheet") !== null && document.querySelector(".mail-sheet") === null);
  });

  it("lists the messages newest first with their sender, date, subject, folder, task and colour", async () => {
    const made = { ...task("t1", "Preparar la revisión", format(now, "yyyy-MM-dd")), sourceEmail: { mailId: "other-copy", messageId: "<m1@example.com>", accountEmail: "ana@empresa.es", from: "", subject: "", date: "" } };
    const main = await openViewer(
      { mail_accounts: [ana, uni], mail_messages: [INVITE, NAMELESS, OLD] },
      { "quorvel.tasks": JSON.stringify([made]) },
    );
    await main.waitFor(() => document.querySelectorAll(".mail-row").length === 3);
    expect(await sent(main, "mail_messages")).toEqual([{ accountId: null, folder: null, query: null, limit: 150, offset: 0 }]);
    const rows = await main.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>(".mail-row")].map((row) => ({
        top: [...row.querySelectorAll(".mail-row-top > *")].map((e) => e.textContent),
        subject: row.querySelector(".mail-row-subject")?.textContent,
        invite: row.querySelector(".mail-row-subject svg") !== null,
        preview: row.querySelector(".mail-row-preview")?.textContent,
        tags: [...row.querySelectorAll(".mail-row-tags > *")].map((e) => e.textContent),
        accent: row.style.getPropertyValue("--accent"),
      })),
    );
    expect(rows).toEqual([
      { top: ["Luis Pérez", "08:07"], subject: "Revisión trimestral", invite: true, preview: "Te invito a la revisión del trimestre", tags: ["Bandeja de entrada", "Tarea: Preparar la revisión"], accent: "#8b5cf6" },
      { top: ["avisos@banco.es", "15 ene"], subject: "Extracto", invite: false, preview: "Vista previa m2", tags: ["Archivo/2024"], accent: "#4f72e8" },
      { top: ["Luis Pérez", "3 mar 2023"], subject: "<b>Hola</b>", invite: false, preview: "", tags: ["Bandeja de entrada"], accent: "" },
    ]);
    expect(await main.evaluate(() => document.querySelector(".mail-row b b"))).toBeNull();
    expect(await texts(main, '.mail-filters select[title="Cuenta"] option')).toEqual(["Todas las cuentas", "ana@empresa.es", "ana@uni.edu ⚠"]);
    expect(await texts(main, '.mail-filters select[title="Carpeta"] option')).toEqual(["Todas las carpetas", ...FOLDERS]);
    expect(await main.evaluate(() => document.querySelector<HTMLInputElement>(".mail-search input")?.placeholder)).toBe("Buscar remitente, asunto…");
    expect(await main.evaluate(() => document.querySelector(".mail-more"))).toBeNull();
    await screenshot(main, suite.artefact("mail-viewer-list-light.png"));
    await main.evaluate(() => document.documentElement.setAttribute("data-theme", "dark"));
    await screenshot(main, suite.artefact("mail-viewer-list-dark.png"));
  });

  it("filters at once and searches once the typing pauses; a slow older answer never replaces a newer one", async () => {
    const main = await openViewer({ mail_accounts: [ana, uni], mail_messages: [INVITE, NAMELESS] });
    await main.waitFor(() => document.querySelectorAll(".mail-row").length === 2);
    await pick(main, '.mail-filters select[title="Cuenta"]', "a2");
    await pick(main, '.mail-filters select[title="Carpeta"]', "Archivo/2024");
    expect((await sent(main, "mail_messages")).slice(1)).toEqual([
      { accountId: "a2", folder: null, query: null, limit: 150, offset: 0 },
      { accountId: "a2", folder: "Archivo/2024", query: null, limit: 150, offset: 0 },
    ]);

    await holdReplies(main, "mail_messages");
    await typeQuickly(main, ".mail-search input", ["e", "ex", "ext"]);
    await main.waitFor(() => window.__bridgeLog.filter((m) => m.cmd === "mail_messages").length === 4);
    expect(await lastQuery(main)).toEqual({ accountId: "a2", folder: "Archivo/2024", query: "ext", limit: 150, offset: 0 });
    await setValue(main, ".mail-search input", "extracto");
    await main.waitFor(() => window.__bridgeLog.filter((m) => m.cmd === "mail_messages").length === 5);
    expect(await heldCount(main, "mail_messages")).toBe(2);
    // The answer to "extracto" comes first; the one to "ext", slower, arrives after it and is dropped.
    await release(main, "mail_messages", [NAMELESS], 1);
    await main.waitFor(() => document.querySelectorAll(".mail-row").length === 1);
    await release(main, "mail_messages", [INVITE, NAMELESS], 0);
    await main.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
    expect(await texts(main, ".mail-row-subject")).toEqual(["Extracto"]);

    // No hits for a search reads "Sin resultados."; emptying the box loads again at once.
    await reply(main, "mail_messages", []);
    await setValue(main, ".mail-search input", "nada");
    await main.waitFor(() => document.querySelector(".mail-list .mail-empty")?.textContent === "Sin resultados.");
    await setValue(main, ".mail-search input", "");
    await main.waitFor(() => document.querySelector(".mail-list .mail-empty")?.textContent === "Aún no hay correos archivados.");
    expect(await lastQuery(main)).toEqual({ accountId: "a2", folder: "Archivo/2024", query: null, limit: 150, offset: 0 });
  });

  it("pages by 150 with \"Cargar más antiguos\", listing no message twice", async () => {
    const main = await openViewer({ mail_accounts: [ana], mail_messages: page(0, 150) });
    await main.waitFor(() => document.querySelector(".mail-more") !== null);
    expect(await texts(main, ".mail-more button")).toEqual(["Cargar más antiguos"]);
    await main.evaluate(() => document.querySelector(".mail-more")?.scrollIntoView());
    await screenshot(main, suite.artefact("mail-viewer-more.png"));
    // New mail shifted the offsets: the next page begins with two rows already listed.
    await reply(main, "mail_messages", page(148, 150));
    await click(main, ".mail-more button", "Cargar más antiguos");
    await main.waitFor(() => document.querySelectorAll(".mail-row").length === 298);
    expect(await lastQuery(main)).toEqual({ accountId: null, folder: null, query: null, limit: 150, offset: 150 });
    expect(await main.evaluate(() => new Set([...document.querySelectorAll(".mail-row-subject")].map((e) => e.textContent)).size)).toBe(298);
    // A last page that brings nothing new leaves the list as it is and the button goes.
    await reply(main, "mail_messages", []);
    await click(main, ".mail-more button", "Cargar más antiguos");
    await main.waitFor(() => document.querySelector(".mail-more") === null);
    expect(await listed(main)).toBe(298);
  });

  it("reads a message as plain text, opens its raw copy, and makes a task of it in the editor", async () => {
    const html = "<b>Hola</b>\n<script>window.__ran = true</script>\n\nLínea 3";
    const main = await openViewer({
      mail_accounts: [ana, uni],
      mail_messages: [INVITE, OLD],
      mail_message: { ...INVITE, body: html },
      mail_open_original: { $error: "Este correo no tiene copia íntegra guardada" },
    });
    await main.waitFor(() => document.querySelectorAll(".mail-row").length === 2);
    await click(main, ".mail-row");
    await main.waitFor(() => document.querySelector(".mail-read") !== null);
    expect(await sent(main, "mail_message")).toEqual([{ id: "m1", messageId: null }]);
    expect(await texts(main, ".mail-read h3")).toEqual(["Revisión trimestral"]);
    const when = format(now, "d 'de' ");
    expect(await texts(main, ".mail-read-meta > *")).toEqual([
      "Luis Pérez",
      "<luis@example.com>",
      expect.stringContaining(`${when}`) as unknown as string,
    ]);
    expect((await texts(main, ".mail-read-when"))[0]).toMatch(/^\S+ \d+ de \S+ \d{4}, 08:07 · ana@empresa\.es · Bandeja de entrada$/);
    expect(await texts(main, ".mail-invite-note")).toEqual(["Contiene una invitación: la reunión está en tu calendario con alarma."]);
    expect(await main.evaluate(() => [document.querySelector(".mail-read-body")?.textContent, document.querySelector(".mail-read-body")?.children.length])).toEqual([html, 0]);
    expect(await main.evaluate(() => (window as unknown as { __ran?: boolean }).__ran ?? false)).toBe(false);
    expect(await main.evaluate(() => document.querySelector<HTMLElement>(".mail-read")?.style.getPropertyValue("--accent"))).toBe("#8b5cf6");
    expect(await texts(main, ".mail-sheet .sheet-actions button")).toEqual(["Abrir original", "Crear tarea"]);
    await screenshot(main, suite.artefact("mail-viewer-read-light.png"));
    await main.evaluate(() => document.documentElement.setAttribute("data-theme", "dark"));
    await screenshot(main, suite.artefact("mail-viewer-read-dark.png"));

    await click(main, ".mail-sheet .sheet-actions button", "Abrir original");
    await main.waitFor(() => document.querySelector(".mail-read .mail-form-error") !== null);
    expect(await sent(main, "mail_open_original")).toEqual([{ id: "m1" }]);
    expect(await texts(main, ".mail-read .mail-form-error")).toEqual(["Este correo no tiene copia íntegra guardada"]);

    // Back in the list the error stays; a message the store no longer has opens as its row, whose
    // account was removed and which has no raw copy.
    await click(main, ".mail-sheet .sheet-head .icon-button", "Volver");
    await main.waitFor(() => document.querySelector(".mail-list") !== null);
    expect(await texts(main, ".mail-sheet > .mail-form-error")).toEqual(["Este correo no tiene copia íntegra guardada"]);
    await reply(main, "mail_message", null);
    await main.evaluate(() => document.querySelectorAll<HTMLElement>(".mail-row")[1]?.click());
    await main.waitFor(() => document.querySelector(".mail-read h3")?.textContent === "<b>Hola</b>");
    expect(await texts(main, ".mail-read-body")).toEqual(["(sin texto)"]);
    expect((await texts(main, ".mail-read-when"))[0]).toMatch(/ · cuenta quitada · Bandeja de entrada$/);
    expect(await texts(main, ".mail-sheet .sheet-actions button")).toEqual(["Crear tarea"]);

    // "Crear tarea": the viewer closes and the editor opens on a task made from the mail.
    await click(main, ".mail-sheet .sheet-actions button", "Crear tarea");
    await main.waitFor(() => document.querySelector(".mail-sheet") === null && document.querySelector(".task-editor") !== null);
    expect(await main.evaluate(() => document.querySelector<HTMLInputElement>(".task-editor input")?.value)).toBe("<b>Hola</b>");
    expect(await main.evaluate(() => document.querySelector(".shell")?.getAttribute("data-sheets"))).toBe("editor");
  });

  it("opens on the mail a task came from, or says it is not downloaded yet; a task's mail offers the task", async () => {
    const made = { ...task("t1", "Contestar a Luis", format(now, "yyyy-MM-dd")), sourceEmail: { mailId: "m1", messageId: "<m1@example.com>", accountEmail: "ana@empresa.es", from: "Luis Pérez <luis@example.com>", subject: "Revisión trimestral", date: INVITE.date } };
    const main = await openSignedIn(suite, { "quorvel.tasks": JSON.stringify([made]) }, { width: 1000, height: 860 });
    await main.evaluate((table) => Object.assign(window.__bridgeReplies, table), mailReplies({ mail_accounts: [ana], mail_messages: [INVITE], mail_message: { ...INVITE, body: "Hola" } }));
    const openFromDetail = async () => {
      await main.evaluate(() => document.querySelector<HTMLElement>(".mini-task .mini-body")?.click());
      await main.waitFor(() => document.querySelector(".detail-sheet .detail-mail") !== null);
      await click(main, ".detail-sheet .detail-mail");
      await main.waitFor(() => document.querySelector(".mail-sheet") !== null && document.querySelector(".detail-sheet") === null);
    };
    await openFromDetail();
    await main.waitFor(() => document.querySelector(".mail-read") !== null);
    expect(await sent(main, "mail_message")).toEqual([{ id: "m1", messageId: "<m1@example.com>" }]);
    expect(await texts(main, ".mail-sheet .sheet-actions button")).toEqual(["Abrir original", "Ver tarea creada"]);
    await click(main, ".mail-sheet .sheet-actions button", "Ver tarea creada");
    await main.waitFor(() => document.querySelector(".mail-sheet") === null && document.querySelector(".detail-sheet") !== null);

    await click(main, ".detail-sheet .sheet-head .icon-button", "Cerrar");
    await reply(main, "mail_message", null);
    await openFromDetail();
    await main.waitFor(() => document.querySelector(".mail-sheet > .mail-form-error") !== null);
    expect(await texts(main, ".mail-sheet > .mail-form-error")).toEqual(["El correo de origen aún no está en el archivo local (puede seguir descargándose)."]);
    expect(await main.evaluate(() => document.querySelector(".mail-read"))).toBeNull();
  });

  it("shows a running synchronisation, reloads the list during it at most every 5 s, and starts one", async () => {
    const main = await openViewer({ mail_accounts: [ana], mail_messages: [], mail_is_syncing: true });
    await main.waitFor(() => document.querySelector(".mail-sync-banner")?.textContent?.trim() === "Sincronizando…");
    await main.waitFor(() => document.querySelector(".mail-list .mail-empty")?.textContent === "Descargando tu correo…");
    expect(await main.evaluate(() => document.querySelector<HTMLButtonElement>('.mail-sheet [title="Sincronizar ahora"]')?.disabled)).toBe(true);
    const before = (await sent(main, "mail_messages")).length;
    await reply(main, "mail_messages", [INVITE]);
    await hostEvents(main, [150, 300].map((done) => ["mail:progress", { accountId: "a1", folder: "Bandeja de entrada", done, total: 12_345 }]));
    await main.waitFor(() => document.querySelector(".mail-sync-banner")?.textContent?.trim() === "Descargando ana@empresa.es · Bandeja de entrada: 300 de 12.345");
    await main.waitFor(() => document.querySelectorAll(".mail-row").length === 1);
    expect((await sent(main, "mail_messages")).length - before).toBe(1);
    await screenshot(main, suite.artefact("mail-viewer-syncing.png"));

    // The run's end arrives as its event while the back end still says a run is on: the page's own
    // check every 5 s then finds nothing to end, however slowly this machine runs the steps.
    await reply(main, "mail_folders", ["Bandeja de entrada", "Nueva"]);
    await hostEvents(main, [["mail:updated", [ana]]]);
    await reply(main, "mail_is_syncing", false);
    await main.waitFor(() => document.querySelector(".mail-sync-banner") === null);
    await main.waitFor(() => document.querySelectorAll('.mail-filters select[title="Carpeta"] option').length === 3);
    expect((await sent(main, "mail_messages")).length - before).toBe(2);

    await click(main, '.mail-sheet [title="Sincronizar ahora"]');
    await main.waitFor(() => document.querySelector(".mail-sync-banner") !== null);
    expect(await sent(main, "mail_sync_now")).toEqual([{}]);
  });

  it("says the store cannot be read instead of showing an empty list", async () => {
    const cause = "database disk image is malformed";
    const main = await openViewer({ mail_accounts: [ana], mail_messages: { $error: cause }, mail_folders: { $error: cause } });
    await main.waitFor(() => document.querySelector(".mail-list .mail-empty")?.textContent?.startsWith("No se pudo") === true);
    expect(await texts(main, ".mail-list .mail-empty")).toEqual([`No se pudo leer el correo (${cause})`]);
    expect(await texts(main, ".mail-sheet > .mail-form-error")).toEqual([]);  // said once, where the list would be
  });
});
