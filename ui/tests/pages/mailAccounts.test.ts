import { describe, expect, it } from "vitest";
import { localCloudForFile } from "./cloudService";
import { newAccount, openSignedInMain, PASSWORD } from "./support/cloudDevice";
import type { PageHandle } from "./support/engines";
import { click, fill, focusField, screenshot, sent, setValue, texts, valueOf } from "./support/formDriver";
import {
  account,
  accountChanges,
  answerConfirm,
  asked,
  holdReplies,
  hostEvents,
  mailReplies,
  noteAccountChanges,
  pick,
  release,
  reply,
} from "./support/mailData";
import { pageSuite } from "./support/pageSuite";
import { openSignedIn } from "./support/signedIn";

// The mail accounts panel of the settings sheet: its rows, figures and live status, the add and
// edit form, the row controls, removal, the configurations of other devices, the Outlook import,
// and the 24/7 reading against the local cloud service.

const suite = pageSuite();
const service = localCloudForFile("quorvel-mail-panel-");
const POLL = { timeout: 20_000, interval: 50 };

const ana = account("a1", "ana@empresa.es", { lastSync: Date.parse("2026-01-05T10:00:00Z") });
const uni = account("a2", "ana@uni.edu", { category: "Estudios", enabled: false, lastError: "Usuario o contraseña incorrectos (AUTHENTICATIONFAILED)" });
const STATS = [
  { accountId: "a1", messages: 12_345, meetings: 1234, folders: 7, archiveBytes: 3_565_158 },
  { accountId: "a2", messages: 0, meetings: 0, folders: 0, archiveBytes: 0 },
];
const CONFIGS = JSON.stringify([
  { email: " ANA@empresa.es", host: "mail.empresa.es", port: 993, username: "ana", category: "Empresa" },
  { email: "luis@casa.net", host: "imap.casa.net", port: 143, username: "luis", category: "Personal" },
]);

/** Opens the settings of a signed-in main window whose back end answers the mail commands so. */
async function openPanel(replies: Record<string, unknown> = {}, stores: Record<string, string> = {}): Promise<PageHandle> {
  const main = await openSignedIn(suite, stores, { width: 880, height: 900 });
  await main.evaluate((table) => Object.assign(window.__bridgeReplies, table), mailReplies(replies));
  await noteAccountChanges(main);
  await click(main, ".top-actions .icon-button", "Configuración");
  await main.waitFor(() => document.querySelector(".mail-settings") !== null);
  return main;
}

const rows = (page: PageHandle) =>
  page.evaluate(() =>
    [...document.querySelectorAll(".mail-settings > .mail-account")].map((row) => ({
      classes: row.className,
      email: row.querySelector("b")?.textContent,
      stats: row.querySelector(".mail-account-stats")?.textContent ?? null,
      status: row.querySelector(".mail-account-status:not(.remote)")?.textContent,
      statusClass: row.querySelector(".mail-account-status:not(.remote)")?.className,
      category: row.querySelector("select")?.value,
      switchTitle: row.querySelector<HTMLInputElement>("input[type=checkbox]")?.title,
      switchOn: row.querySelector<HTMLInputElement>("input[type=checkbox]")?.checked,
    })),
  );

const lastSaved = async (page: PageHandle) => (await sent(page, "mail_save_account")).at(-1);

async function showPanel(page: PageHandle, name: string): Promise<void> {
  await page.evaluate(() => document.querySelector(".mail-settings")?.scrollIntoView());
  await screenshot(page, suite.artefact(name));
}

describe("the mail accounts panel", () => {
  it("keeps a status too long for the row on one line, ended by an ellipsis, with the whole text in its title", async () => {
    const main = await openSignedIn(suite, {}, { width: suite.engine.name === "webkit" ? 480 : 380, height: 900 });
    await main.evaluate((table) => Object.assign(window.__bridgeReplies, table), mailReplies({ mail_accounts: [ana, uni], mail_stats: STATS }));
    await click(main, ".top-actions .icon-button", "Configuración");
    await main.waitFor(() => document.querySelectorAll(".mail-account-status:not(.remote)").length === 2);
    const lines = await main.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>(".mail-account-status:not(.remote)")].map((line) => {
        const text = line.querySelector<HTMLElement>(".mail-status-text")!;
        return { title: line.title, oneLine: line.getBoundingClientRect().height < 2 * parseFloat(getComputedStyle(text).fontSize), cut: text.scrollWidth > text.clientWidth };
      }),
    );
    expect(lines.map((l) => l.oneLine)).toEqual([true, true]);
    expect(lines[1]).toEqual({ title: "Usuario o contraseña incorrectos (AUTHENTICATIONFAILED)", oneLine: true, cut: true });
    await showPanel(main, "mail-status-one-line.png");
  });

  it("lists the accounts with their figures and state, the other devices' accounts and the domains", async () => {
    const synced = { ...ana, lastSync: Date.now() - 5 * 60_000 };
    const main = await openPanel({ mail_accounts: [synced, uni], mail_stats: STATS }, { "quorvel.mail-account-configs": CONFIGS });
    await main.waitFor(() => document.querySelectorAll(".mail-account-stats").length === 3);
    expect(await texts(main, ".mail-settings-head > *")).toEqual(["Cuentas de correo", "Sincronizar"]);
    expect(await main.evaluate(() => document.querySelector(".mail-settings-head button")?.getAttribute("title"))).toBe("Sincronizar ahora");
    expect(await rows(main)).toEqual([
      {
        classes: "mail-account",
        email: "ana@empresa.es",
        stats: "12.345 correos · 1234 reuniones · 7 carpetas · 3.4 MB",
        status: "Sincronizada hace 5 minutos",
        statusClass: "mail-account-status",
        category: "Empresa",
        switchTitle: "Sincronización activa",
        switchOn: true,
      },
      {
        classes: "mail-account disabled",
        email: "ana@uni.edu",
        stats: "0 correos · 0 reuniones · 0 carpetas · 1 KB",
        status: "Usuario o contraseña incorrectos (AUTHENTICATIONFAILED)",
        statusClass: "mail-account-status error",
        category: "Estudios",
        switchTitle: "Pausada",
        switchOn: false,
      },
    ]);
    expect(await texts(main, ".mail-account[data-account=a1] select option")).toEqual(["Empresa", "Estudios", "Personal"]);
    // Signed in, each account offers the 24/7 reading (the session's server cannot be reached here).
    expect(await texts(main, ".mail-settings > .mail-account .mail-remote-link")).toEqual([
      "Leer también desde el servidor (24/7)",
      "Leer también desde el servidor (24/7)",
    ]);
    // The configuration of ana@empresa.es, in other letter case and with a blank, is this computer's.
    expect(await texts(main, ".mail-elsewhere .mail-account")).toEqual(["luis@casa.netimap.casa.net:143 · Personal Conectar aquí"]);
    expect(await texts(main, ".mail-settings > .mail-settings-hint")).toEqual([
      "Se descarga y guarda en esta PC todo el historial de todas las carpetas (como POP3): aunque se borre del servidor, aquí se conserva. Las invitaciones se vuelven reuniones con alarma. La contraseña se guarda cifrada en el llavero del sistema.",
      "empresa.es → Empresa · uni.edu → Estudios",
    ]);
    expect(await texts(main, ".mail-import > .ghost-btn")).toEqual(["Importar calendario de Outlook"]);
    await showPanel(main, "mail-accounts-light.png");
    await main.evaluate(() => document.querySelector<HTMLElement>('.top-actions .icon-button[title="Modo oscuro"]')?.click());
    await main.waitFor(() => document.documentElement.dataset.theme === "dark");
    await showPanel(main, "mail-accounts-dark.png");
  });

  it("without accounts offers only the add button, and no synchronisation or import", async () => {
    const main = await openPanel();
    expect(await texts(main, ".mail-settings .ghost-btn")).toEqual(["Añadir cuenta de correo"]);
    expect(await main.evaluate(() => document.querySelector(".mail-import"))).toBeNull();
  });

  it("adds an account: the address fills user and host, a password is asked for, the test runs, the list follows", async () => {
    const main = await openPanel({ mail_accounts: [] });
    await click(main, ".mail-settings .ghost-btn", "Añadir cuenta de correo");
    await main.waitFor(() => document.activeElement?.matches(".mail-account-form input[type=email]") === true);
    expect(await texts(main, ".mail-account-form .label > span")).toEqual(["Correo", "Contraseña", "Servidor IMAP", "Puerto", "Usuario", "Categoría"]);
    for (const typed of ["e", "eva@", "eva@casa.net"]) await setValue(main, ".mail-account-form input[type=email]", typed);
    expect([await valueOf(main, "Servidor IMAP"), await valueOf(main, "Usuario"), await valueOf(main, "Puerto"), await valueOf(main, "Categoría")]).toEqual([
      "mail.casa.net", "eva@casa.net", "993", "Empresa",
    ]);
    // A host typed by hand stays when the address changes again; the port may be emptied and
    // typed again, digit by digit, and an empty port stands for 993.
    await fill(main, "Servidor IMAP", "imap.casa.net");
    await setValue(main, ".mail-account-form input[type=email]", "eva@otra.net");
    await fill(main, "Puerto", "");
    expect([await valueOf(main, "Servidor IMAP"), await valueOf(main, "Usuario"), await valueOf(main, "Puerto")]).toEqual(["imap.casa.net", "eva@otra.net", ""]);
    await focusField(main, "Puerto");
    await main.press(["1", "4", "3"]);
    expect(await valueOf(main, "Puerto")).toBe("143");
    await fill(main, "Puerto", "");

    await click(main, ".mail-account-form button[type=submit]", "Conectar");
    expect(await texts(main, ".mail-account-form .mail-form-error")).toEqual(["Escribe la contraseña del correo"]);
    expect(await sent(main, "mail_save_account")).toEqual([]);

    await fill(main, "Contraseña", "secreta");
    await fill(main, "Categoría", "Personal");
    await holdReplies(main, "mail_save_account");
    await click(main, ".mail-account-form button[type=submit]", "Conectar");
    await main.waitFor(() => document.querySelector(".mail-account-form button[type=submit]")?.textContent === "Probando conexión…");
    expect(await main.evaluate(() => document.querySelector<HTMLButtonElement>(".mail-account-form button[type=submit]")?.disabled)).toBe(true);
    expect(await main.evaluate(() => document.querySelector(".mail-account-form .mail-form-error"))).toBeNull();
    const saved = (await lastSaved(main)) as { account: Record<string, unknown>; password: unknown };
    expect(saved.password).toBe("secreta");
    expect(saved.account).toMatchObject({ email: "eva@otra.net", host: "imap.casa.net", port: 993, username: "eva@otra.net", category: "Personal", enabled: true, lastSync: 0 });

    const eva = account(String(saved.account.id), "eva@otra.net", { host: "imap.casa.net", category: "Personal" });
    await reply(main, "mail_accounts", [eva]);
    await release(main, "mail_save_account", eva);
    await main.waitFor(() => document.querySelector(".mail-account-form") === null && document.querySelectorAll(".mail-settings > .mail-account").length === 1);
    expect(await accountChanges(main)).toEqual([{}]);
  });

  it("keeps the form open with the back end's reason when the connection test fails", async () => {
    const main = await openPanel({ mail_save_account: { $error: "Usuario o contraseña incorrectos (AUTHENTICATIONFAILED Authentication failed.)" } });
    await click(main, ".mail-settings .ghost-btn", "Añadir cuenta de correo");
    await setValue(main, ".mail-account-form input[type=email]", "eva@casa.net");
    await fill(main, "Contraseña", "mala");
    // A port out of range is answered beside the field and never reaches the back end.
    for (const port of ["70000", "993143", "-1"]) {
      await fill(main, "Puerto", port);
      await click(main, ".mail-account-form button[type=submit]", "Conectar");
      expect(await texts(main, ".mail-account-form .mail-form-error")).toEqual(["El puerto debe ser un número entero entre 1 y 65535."]);
    }
    expect(await sent(main, "mail_save_account")).toEqual([]);
    await main.evaluate(() => document.querySelector(".mail-account-form .mail-form-error")?.scrollIntoView({ block: "center" }));
    await screenshot(main, suite.artefact("mail-accounts-port-error.png"));
    await fill(main, "Puerto", "143");
    expect(await texts(main, ".mail-account-form .mail-form-error")).toEqual([]);
    await click(main, ".mail-account-form button[type=submit]", "Conectar");
    await main.waitFor(() => document.querySelector(".mail-account-form .mail-form-error") !== null);
    expect(await texts(main, ".mail-account-form .mail-form-error")).toEqual(["Usuario o contraseña incorrectos (AUTHENTICATIONFAILED Authentication failed.)"]);
    expect(((await lastSaved(main)) as { account: { port: number } }).account.port).toBe(143);
    expect([await valueOf(main, "Correo"), await valueOf(main, "Contraseña")]).toEqual(["eva@casa.net", "mala"]);
    expect(await texts(main, ".mail-account-form button[type=submit]")).toEqual(["Conectar"]);
    expect(await accountChanges(main)).toEqual([]);
    await screenshot(main, suite.artefact("mail-accounts-form-error.png"));
  });

  it("edits an account in place of its row; an empty password is sent as none", async () => {
    const main = await openPanel({ mail_accounts: [ana, uni], mail_save_account: ana });
    await main.waitFor(() => document.querySelectorAll(".mail-settings > .mail-account").length === 2);
    await click(main, ".mail-account[data-account=a1] .icon-button", "Editar");
    await main.waitFor(() => document.querySelector(".mail-account-form") !== null);
    expect(await texts(main, ".mail-settings > .mail-account b")).toEqual(["ana@uni.edu"]);
    expect(await texts(main, ".mail-account-form .label > span")).toContain("Contraseña (déjala vacía para no cambiarla)");
    expect(await main.evaluate(() => document.querySelector(".mail-import"))).toBeNull();
    await fill(main, "Usuario", "ana");
    await click(main, ".mail-account-form button[type=submit]", "Guardar");
    await main.waitFor(() => document.querySelector(".mail-account-form") === null);
    expect(await lastSaved(main)).toEqual({ account: { ...ana, username: "ana" }, password: null });
    expect(await accountChanges(main)).toEqual([{}]);
  });

  it("saves a row's category and switch at once, and shows a refusal above the add button", async () => {
    const main = await openPanel({ mail_accounts: [ana, uni], mail_save_account: ana });
    await main.waitFor(() => document.querySelectorAll(".mail-settings > .mail-account").length === 2);
    await pick(main, ".mail-account[data-account=a1] select", "Personal");
    await main.waitFor(() => (window.__bridgeLog.filter((m) => m.cmd === "mail_save_account").length === 1));
    await click(main, ".mail-account[data-account=a2] input[type=checkbox]");
    await main.waitFor(() => (window.__bridgeLog.filter((m) => m.cmd === "mail_save_account").length === 2));
    expect(await sent(main, "mail_save_account")).toEqual([
      { account: { ...ana, category: "Personal" }, password: null },
      { account: { ...uni, enabled: true }, password: null },
    ]);
    await main.waitFor(() => (window as unknown as { __changes: unknown[] }).__changes.length === 2);
    // The controls show the list as the back end gives it back.
    expect((await rows(main)).map((row) => [row.category, row.switchOn])).toEqual([["Empresa", true], ["Estudios", false]]);

    await reply(main, "mail_save_account", { $error: "No se pudo guardar la contraseña: sin llavero" });
    await click(main, ".mail-account[data-account=a1] input[type=checkbox]");
    await main.waitFor(() => document.querySelector(".mail-settings > .mail-form-error") !== null);
    expect(await texts(main, ".mail-settings > .mail-form-error")).toEqual(["No se pudo guardar la contraseña: sin llavero"]);
  });

  it("removes an account only once confirmed, and tells the main window which one went", async () => {
    const main = await openPanel({ mail_accounts: [ana, uni] });
    await main.waitFor(() => document.querySelectorAll(".mail-settings > .mail-account").length === 2);
    await answerConfirm(main, false);
    await click(main, ".mail-account[data-account=a1] .icon-button", "Quitar cuenta");
    expect(await asked(main)).toEqual([
      "¿Quitar ana@empresa.es?\n\nSe borrará el ARCHIVO LOCAL de esta cuenta (todos sus correos y reuniones guardados en esta PC) y dejará de aparecer en tus otros equipos. Las reuniones ya sincronizadas en la nube se conservan.",
    ]);
    expect(await sent(main, "mail_remove_account")).toEqual([]);

    await answerConfirm(main, true);
    await reply(main, "mail_accounts", [uni]);
    await click(main, ".mail-account[data-account=a1] .icon-button", "Quitar cuenta");
    await main.waitFor(() => document.querySelectorAll(".mail-settings > .mail-account").length === 1);
    expect(await sent(main, "mail_remove_account")).toEqual([{ id: "a1" }]);
    expect(await accountChanges(main)).toEqual([{ removed: "ana@empresa.es" }]);
  });

  it("offers another device's accounts to connect only once this computer's accounts are listed", async () => {
    const main = await openSignedIn(suite, { "quorvel.mail-account-configs": CONFIGS }, { width: 880, height: 900 });
    await main.evaluate((table) => Object.assign(window.__bridgeReplies, table), mailReplies({}));
    // The back end's list of this computer's accounts comes only when the test lets it.
    await main.evaluate(() => {
      window.__bridgeReplies.mail_accounts = () => new Promise((resolve) => Object.assign(window, { __listAccounts: resolve }));
    });
    await click(main, ".top-actions .icon-button", "Configuración");
    await main.waitFor(() => document.querySelector(".mail-settings") !== null && "__listAccounts" in window);
    expect(await main.evaluate(() => document.querySelector(".mail-elsewhere"))).toBeNull();
    await main.evaluate((list) => (window as unknown as { __listAccounts: (value: unknown) => void }).__listAccounts(list), [ana]);
    await main.waitFor(() => document.querySelector(".mail-elsewhere") !== null);
    expect(await texts(main, ".mail-elsewhere .mail-account b")).toEqual(["luis@casa.net"]);
  });

  it("connects another device's account here with its settings and a new id", async () => {
    const main = await openPanel({ mail_accounts: [ana], mail_save_account: ana }, { "quorvel.mail-account-configs": CONFIGS });
    await click(main, ".mail-elsewhere .ghost-btn", "Conectar aquí");
    await main.waitFor(() => document.querySelector(".mail-account-form") !== null);
    expect(await main.evaluate(() => document.querySelector(".mail-elsewhere"))).toBeNull();
    expect([await valueOf(main, "Correo"), await valueOf(main, "Servidor IMAP"), await valueOf(main, "Puerto"), await valueOf(main, "Usuario"), await valueOf(main, "Categoría")]).toEqual([
      "luis@casa.net", "imap.casa.net", "143", "luis", "Personal",
    ]);
    expect(await texts(main, ".mail-account-form button[type=submit]")).toEqual(["Conectar"]);
    await fill(main, "Contraseña", "clave");
    await click(main, ".mail-account-form button[type=submit]", "Conectar");
    await main.waitFor(() => document.querySelector(".mail-account-form") === null);
    const saved = (await lastSaved(main)) as { account: { id: string } };
    expect(saved.account.id).not.toBe("a1");
    expect(saved).toMatchObject({ account: { email: "luis@casa.net", host: "imap.casa.net", port: 143, username: "luis", category: "Personal" }, password: "clave" });
  });

  it("shows a run live: progress per account, the button busy until the run ends, figures at most every 3 s", async () => {
    const main = await openPanel({ mail_accounts: [ana, uni], mail_stats: STATS });
    await main.waitFor(() => document.querySelectorAll(".mail-account-stats").length === 2);
    const statsBefore = (await sent(main, "mail_stats")).length;
    // While the run goes on the back end says so when asked.
    await reply(main, "mail_is_syncing", true);
    await click(main, ".mail-settings-head button", "Sincronizar");
    expect(await texts(main, ".mail-settings-head button")).toEqual(["Sincronizando…"]);
    expect(await main.evaluate(() => document.querySelector<HTMLButtonElement>(".mail-settings-head button")?.disabled)).toBe(true);
    expect(await sent(main, "mail_sync_now")).toEqual([{}]);
    await hostEvents(main, [150, 300, 450].map((done) => ["mail:progress", { accountId: "a2", folder: "Archivo/2024", done, total: 12_345 }]));
    await main.waitFor(() => document.querySelector(".mail-account[data-account=a2] .mail-account-status")?.textContent === "Descargando Archivo/2024: 450 de 12.345");
    // The progress line of an account with a last error is not in the error colour.
    expect((await rows(main))[1]!.statusClass).toBe("mail-account-status");
    expect((await sent(main, "mail_stats")).length - statsBefore).toBe(1);
    await showPanel(main, "mail-accounts-syncing.png");

    const after = { ...uni, lastError: "", lastSync: Date.now() };
    await reply(main, "mail_is_syncing", false);
    await hostEvents(main, [["mail:updated", [ana, after]]]);
    await main.waitFor(() => document.querySelector(".mail-settings-head button")?.textContent === "Sincronizar");
    expect((await rows(main))[1]!.status).toBe("Sincronizada hace menos de un minuto");
    expect((await sent(main, "mail_stats")).length - statsBefore).toBe(2);
  });

  it("ends a run that finished without telling, once the back end says none is going", async () => {
    const main = await openPanel({ mail_accounts: [ana], mail_is_syncing: true });
    await main.waitFor(() => document.querySelector(".mail-settings-head button")?.textContent === "Sincronizando…");
    await reply(main, "mail_accounts", [{ ...ana, lastError: "database is locked" }]);
    await reply(main, "mail_is_syncing", false);
    await main.waitFor(() => document.querySelector(".mail-settings-head button")?.textContent === "Sincronizar", undefined, 15_000);
    expect((await rows(main))[0]!.status).toBe("database is locked");
  });

  it("imports the Outlook calendar and lists what became of each store", async () => {
    const main = await openPanel({ mail_accounts: [ana, uni] });
    await main.waitFor(() => document.querySelector(".mail-import") !== null);
    await holdReplies(main, "mail_import_outlook");
    await click(main, ".mail-import .ghost-btn", "Importar calendario de Outlook");
    await main.waitFor(() => document.querySelector(".mail-import .ghost-btn")?.textContent === "Importando calendario…");
    await release(main, "mail_import_outlook", [
      { store: "ana@empresa.es", accountEmail: "ana@empresa.es", events: 1234, series: 3, ownAppointments: 0, reassigned: [{ email: "ana@uni.edu", count: 5 }], leftOut: [{ email: "viejo@empresa.es", count: 2 }], skipped: "" },
      { store: "Archivo personal", accountEmail: "", events: 0, series: 0, ownAppointments: 0, reassigned: [], leftOut: [], skipped: "No se reconoce el correo de este calendario" },
    ]);
    await main.waitFor(() => document.querySelector(".mail-import-result") !== null);
    expect(await texts(main, ".mail-import-result > li")).toEqual([
      "Calendario de ana@empresa.es: 1234 reuniones importadas (3 series recurrentes)↳ 5 asignadas a su cuenta ana@uni.edu No importadas por ser de cuentas que no están en la app: viejo@empresa.es (2). Añade esas cuentas y vuelve a importar si las quieres.",
      "Archivo personal: No se reconoce el correo de este calendario",
    ]);
    expect(await main.evaluate(() => document.querySelector(".mail-import-result > li:last-child")?.className)).toBe("skipped");
    await main.evaluate(() => document.querySelector(".mail-import")?.scrollIntoView());
    await screenshot(main, suite.artefact("mail-accounts-import.png"));

    await reply(main, "mail_import_outlook", { $error: "No se pudo ejecutar PowerShell (No such file or directory)" });
    await click(main, ".mail-import .ghost-btn", "Importar calendario de Outlook");
    await main.waitFor(() => document.querySelector(".mail-settings > .mail-form-error") !== null);
    expect(await texts(main, ".mail-settings > .mail-form-error")).toEqual(["No se pudo ejecutar PowerShell (No such file or directory)"]);
    expect(await main.evaluate(() => document.querySelector(".mail-import-result"))).toBeNull();
  });
});

/** The cloud service's list of the mail accounts it reads for the user, as the service itself answers it. */
async function serverList(email: string): Promise<{ email: string; category: string }[]> {
  const { accessToken } = (await service.cloud.call("POST", "/api/auth/login", { email, password: PASSWORD })) as { accessToken: string };
  const answer = await fetch(`${service.cloud.origin}/api/mail-accounts`, { headers: { authorization: `Bearer ${accessToken}` } });
  return (await answer.json()) as { email: string; category: string }[];
}

describe("the 24/7 reading, against the local cloud service", () => {
  it("activates, pauses, resumes and removes the server's reading of an account", async () => {
    const owner = await newAccount(service.cloud);
    const main = await openSignedInMain(suite, service.cloud, owner, "mail-panel", {
      replies: mailReplies({ mail_accounts: [ana], mail_stats: STATS }),
      viewport: { width: 880, height: 900 },
    });
    await main.waitFor(() => document.querySelector(".sidebar") !== null, undefined, 20_000);
    await click(main, ".top-actions .icon-button", "Configuración");
    await main.waitFor(() => document.querySelector(".mail-settings .mail-remote-link") !== null);
    await click(main, ".mail-remote-link", "Leer también desde el servidor (24/7)");
    await main.waitFor(() => document.activeElement?.matches(".mail-remote-form input[type=password]") === true);
    expect(await main.evaluate(() => document.querySelector<HTMLInputElement>(".mail-remote-form input")?.placeholder)).toBe("Contraseña de ana@empresa.es");
    await click(main, ".mail-remote-form button[type=submit]", "Activar en el servidor");
    expect(await texts(main, ".mail-remote-form .mail-form-error")).toEqual(["Escribe la contraseña del correo"]);

    await setValue(main, ".mail-remote-form input", "clave-imap");
    await click(main, ".mail-remote-form button[type=submit]", "Activar en el servidor");
    const state = () => main.evaluate(() => document.querySelector(".mail-account-status.remote .mail-status-text")?.textContent ?? null);
    await expect.poll(state, POLL).toBe("Servidor 24/7: conectando…");
    expect(await main.evaluate(() => document.querySelector(".mail-remote-form"))).toBeNull();
    await showPanel(main, "mail-accounts-server.png");

    await click(main, ".mail-account-status.remote .mail-remote-link", "Pausar");
    await expect.poll(state, POLL).toBe("Servidor 24/7: en pausa");
    await click(main, ".mail-account-status.remote .mail-remote-link", "Reanudar");
    await expect.poll(state, POLL).toBe("Servidor 24/7: conectando…");

    // A new category of the account goes to its server twin too.
    await pick(main, ".mail-settings > .mail-account select", "Estudios");
    await expect.poll(async () => (await serverList(owner.email)).map((entry) => entry.category), POLL).toEqual(["Estudios"]);

    await answerConfirm(main, true);
    await click(main, ".mail-account-status.remote .mail-remote-link", "Quitar");
    await expect.poll(state, POLL).toBeNull();
    expect(await asked(main)).toEqual([
      "¿Dejar de leer ana@empresa.es desde el servidor? Se borra su contraseña del servidor; las reuniones ya sincronizadas se conservan.",
    ]);
    expect(await texts(main, ".mail-settings > .mail-account .mail-remote-link")).toEqual(["Leer también desde el servidor (24/7)"]);
  });
});
