import { describe, expect, it } from "vitest";
import {
  accountFromConfig,
  accountStatus,
  configsFromElsewhere,
  domainSummary,
  formatArchiveSize,
  guessImapHost,
  importLines,
  newMailAccount,
  portFromText,
  portProblem,
  PORT_OUT_OF_RANGE,
  serverState,
  statsLine,
  withTypedEmail,
} from "../../src/model/mailAccounts";
import { defaultCategories } from "../../src/model/categories";
import type { MailAccount, OutlookImportSummary } from "../../src/model/records";

const NOW = Date.parse("2026-12-16T10:00:00Z");
const account = (fields: Partial<MailAccount>): MailAccount => ({ ...newMailAccount("Empresa", "a1"), ...fields });

describe("the account the add form starts from", () => {
  it("has a fresh id, port 993, the category given, and is enabled with nothing synchronised", () => {
    const fresh = newMailAccount("Estudios");
    expect(fresh.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(newMailAccount("Estudios").id).not.toBe(fresh.id);
    expect({ ...fresh, id: "" }).toEqual({
      id: "", email: "", host: "", port: 993, username: "", category: "Estudios", enabled: true, lastSync: 0, lastError: "", uidValidity: 0, lastUid: 0,
    });
  });

  it("from another device's configuration is new, with that configuration laid over it", () => {
    const config = { email: "ana@empresa.es", host: "imap.empresa.es", port: 143, username: "ana", category: "Personal" };
    expect(accountFromConfig(config, "n1")).toEqual({ ...newMailAccount("Personal", "n1"), ...config });
  });
});

describe("the host guess", () => {
  it.each([
    ["ana@empresa.es", "mail.empresa.es"],
    ["ana@ empresa.es ", "mail.empresa.es"],
    ["ana@empresa.es@otro", "mail.empresa.es"],
    ["sin-arroba", ""],
    ["ana@", ""],
    ["ana@  ", ""],
    ["", ""],
  ])("%j gives %j", (email, host) => {
    expect(guessImapHost(email)).toBe(host);
  });
});

describe("typing the address", () => {
  const type = (start: MailAccount, ...typed: string[]) => typed.reduce(withTypedEmail, start);

  it("fills the user name and the host of a new form, and they follow the address", () => {
    expect(type(account({}), "a", "an", "ana@x.es")).toMatchObject({ email: "ana@x.es", username: "ana@x.es", host: "mail.x.es" });
  });

  it("leaves a host or user name changed by hand alone", () => {
    const start = { ...type(account({}), "ana@x.es"), host: "imap.x.es", username: "ana" };
    expect(type(start, "ana@y.es")).toMatchObject({ email: "ana@y.es", host: "imap.x.es", username: "ana" });
  });

  it("moves an emptied host or user name along again", () => {
    const start = { ...type(account({}), "ana@x.es"), host: "", username: "" };
    expect(type(start, "ana@y.es")).toMatchObject({ host: "mail.y.es", username: "ana@y.es" });
  });
});

describe("the port field", () => {
  it.each([
    ["", 993],
    ["0", 993],
    ["abc", 993],
    ["143", 143],
    ["-5", -5],
    ["1.5", 1.5],
    ["70000", 70000],
  ])("%j gives %d", (text, port) => {
    expect(portFromText(text)).toBe(port);
  });

  it.each([
    ["", null],
    ["0", null],
    ["1", null],
    ["143", null],
    ["65535", null],
    ["65536", PORT_OUT_OF_RANGE],
    ["993143", PORT_OUT_OF_RANGE],
    ["-5", PORT_OUT_OF_RANGE],
    ["1.5", PORT_OUT_OF_RANGE],
  ])("%j is answered with %j", (text, problem) => {
    expect(portProblem(text)).toBe(problem);
  });
});

describe("the archive size", () => {
  it.each([
    [0, "1 KB"],
    [511, "1 KB"],
    [1536, "2 KB"],
    [1_048_575, "1024 KB"],
    [1_048_576, "1.0 MB"],
    [3_565_158, "3.4 MB"],
    [1_073_741_823, "1024.0 MB"],
    [1_073_741_824, "1.00 GB"],
    [1_342_177_280, "1.25 GB"],
  ])("%d bytes read %j", (bytes, text) => {
    expect(formatArchiveSize(bytes)).toBe(text);
  });
});

describe("the lines of a row", () => {
  it("states the figures in the Spanish number format, singular where a count is one", () => {
    expect(statsLine({ accountId: "a1", messages: 12_345, meetings: 7, folders: 1234, archiveBytes: 3_565_158 })).toBe(
      "12.345 correos · 7 reuniones · 1234 carpetas · 3.4 MB",
    );
    expect(statsLine({ accountId: "a1", messages: 1, meetings: 1, folders: 1, archiveBytes: 0 })).toMatch(/^1 correo · 1 reunión · 1 carpeta · /);
  });

  it.each([
    ["progress wins over an error", account({ lastError: "Usuario o contraseña incorrectos (x)", lastSync: NOW }), { accountId: "a1", folder: "Bandeja de entrada", done: 1200, total: 34_000 }, { kind: "progress", text: "Descargando Bandeja de entrada: 1200 de 34.000" }],
    ["the last error", account({ lastError: "No se encontró el servidor mail.x.es", lastSync: NOW }), undefined, { kind: "error", text: "No se encontró el servidor mail.x.es" }],
    ["synchronised before", account({ lastSync: NOW - 5 * 60_000 }), undefined, { kind: "synced", text: "Sincronizada hace 5 minutos" }],
    ["never", account({}), undefined, { kind: "pending", text: "Pendiente de sincronizar" }],
  ])("status: %s", (_name, row, progress, status) => {
    expect(accountStatus(row, progress, NOW)).toEqual(status);
  });

  it.each([
    ["paused", { enabled: false, lastError: "x", lastSyncAt: "2026-12-16T09:00:00Z" }, { text: "Servidor 24/7: en pausa", error: false }],
    ["failing", { enabled: true, lastError: "Login failed", lastSyncAt: "2026-12-16T09:00:00Z" }, { text: "Servidor 24/7: Login failed", error: true }],
    ["checked", { enabled: true, lastError: "", lastSyncAt: "2026-12-16T09:58:00Z" }, { text: "Servidor 24/7: activo, revisado hace 2 minutos", error: false }],
    ["not yet checked", { enabled: true, lastError: "", lastSyncAt: "" }, { text: "Servidor 24/7: conectando…", error: false }],
    ["a time no date reads", { enabled: true, lastError: "", lastSyncAt: "ayer" }, { text: "Servidor 24/7: conectando…", error: false }],
  ])("24/7 state: %s", (_name, server, state) => {
    expect(serverState(server, NOW)).toEqual(state);
  });
});

describe("the configurations of other devices", () => {
  const config = (email: string) => ({ email, host: "h", port: 993, username: "u", category: "Empresa" });

  it("are those whose address, trimmed and in lower case, is no local account's, in their order", () => {
    const configs = [config(" Ana@X.es "), config("luis@y.es"), config("eva@z.es")];
    expect(configsFromElsewhere(configs, [account({ email: "ana@x.es" })]).map((c) => c.email)).toEqual(["luis@y.es", "eva@z.es"]);
  });
});

describe("the domain summary", () => {
  it("names each account's domain and category, an unknown category as none", () => {
    const accounts = [account({ email: "ana@empresa.es", category: "Empresa" }), account({ email: "ana@uni.edu@x", category: "gone" })];
    expect(domainSummary(accounts, defaultCategories)).toBe("empresa.es → Empresa · uni.edu → Sin categoría");
  });
});

describe("the Outlook import lines", () => {
  const summary = (fields: Partial<OutlookImportSummary>): OutlookImportSummary => ({
    store: "ana@x.es", accountEmail: "ana@x.es", events: 0, series: 0, ownAppointments: 0, reassigned: [], leftOut: [], skipped: "", ...fields,
  });

  it("say so when Outlook has no calendars", () => {
    expect(importLines([])).toEqual([{ kind: "empty", text: "Outlook no tiene calendarios con reuniones." }]);
  });

  it("give a skipped store its reason and an imported one its figures, in the answer's order", () => {
    const lines = importLines([
      summary({ store: "Archivo", skipped: "No se reconoce el correo de este calendario" }),
      summary({
        events: 1234, series: 3, ownAppointments: 2,
        reassigned: [{ email: "luis@y.es", count: 5 }, { email: "eva@z.es", count: 1 }],
        leftOut: [{ email: "old@w.es", count: 4 }, { email: "x@w.es", count: 2 }],
      }),
      summary({ events: 12_000, series: 1 }),
    ]);
    expect(lines).toEqual([
      { kind: "skipped", text: "Archivo: No se reconoce el correo de este calendario" },
      {
        kind: "imported",
        text: "Calendario de ana@x.es: 1234 reuniones importadas (3 series recurrentes, 2 citas propias sin invitados)",
        reassigned: ["↳ 5 asignadas a su cuenta luis@y.es", "↳ 1 asignada a su cuenta eva@z.es"],
        leftOut: "No importadas por ser de cuentas que no están en la app: old@w.es (4), x@w.es (2). Añade esas cuentas y vuelve a importar si las quieres.",
      },
      { kind: "imported", text: "Calendario de ana@x.es: 12.000 reuniones importadas (1 serie recurrente)", reassigned: [], leftOut: null },
    ]);
  });
});
