import { describe, expect, it } from "vitest";
import { newTask } from "../../src/model/items";
import {
  appendPage,
  mailDateLabel,
  mailReadDate,
  messageColor,
  syncBannerText,
  taskOfMessage,
  tasksByMail,
} from "../../src/model/mailViewer";
import { defaultCategories } from "../../src/model/categories";
import { newMailAccount } from "../../src/model/mailAccounts";
import type { MailMessage, SourceEmail, TaskItem } from "../../src/model/records";

const message = (id: string, fields: Partial<MailMessage> = {}): MailMessage => ({
  id, accountId: "a1", folder: "Bandeja de entrada", messageId: "", fromName: "", fromEmail: "x@y.es", subject: "S", date: "2026-03-03T14:05", preview: "", hasInvite: false, hasRaw: true, ...fields,
});

describe("message dates", () => {
  const now = new Date(2026, 2, 3, 18, 0);
  it.each([
    ["today", "2026-03-03T08:07", "08:07"],
    ["this year", "2026-01-15T23:59", "15 ene"],
    ["a year before", "2025-03-03T14:05", "3 mar 2025"],
    ["not a date", "mañana", "mañana"],
  ])("a row of %s reads %j", (_when, date, label) => {
    expect(mailDateLabel(date, now)).toBe(label);
  });

  it("read whole in the reading view", () => {
    expect(mailReadDate("2025-03-03T14:05")).toBe("lunes 3 de marzo 2025, 14:05");
  });
});

describe("the task made from a message", () => {
  const fromMail = (title: string, source: Partial<SourceEmail>): TaskItem => ({
    ...newTask(),
    title,
    sourceEmail: { mailId: "", messageId: "", accountEmail: "", from: "", subject: "", date: "", ...source },
  });

  it("is found by the Message-ID in any folder, else by the mail id; the later of two tasks wins", () => {
    const filed = tasksByMail([
      fromMail("first", { mailId: "m1", messageId: "<a@x>" }),
      fromMail("by id", { mailId: "m9" }),
      fromMail("later", { mailId: "m2", messageId: "<a@x>" }),
      { ...newTask(), title: "plain" },
    ]);
    expect(taskOfMessage(filed, message("m1", { messageId: "<a@x>" }))?.title).toBe("later");
    expect(taskOfMessage(filed, message("copy-in-archive", { messageId: "<a@x>" }))?.title).toBe("later");
    expect(taskOfMessage(filed, message("m9"))?.title).toBe("by id");
    expect(taskOfMessage(filed, message("m9", { messageId: "<other@x>" }))).toBeUndefined();
    expect(taskOfMessage(filed, message("m3"))).toBeUndefined();
  });
});

describe("a further page", () => {
  it("is appended without the messages already listed", () => {
    const list = [message("1"), message("2")];
    expect(appendPage(list, [message("2"), message("3"), message("3")]).map((m) => m.id)).toEqual(["1", "2", "3"]);
    expect(appendPage(list, list)).toEqual(list);
  });
});

describe("the sync banner", () => {
  const accounts = [{ ...newMailAccount("Empresa", "a1"), email: "ana@x.es" }];
  it.each([
    ["no progress yet", null, "Sincronizando…"],
    ["a known account", { accountId: "a1", folder: "Enviados", done: 1500, total: 12_345 }, "Descargando ana@x.es · Enviados: 1500 de 12.345"],
    ["an account no longer listed", { accountId: "zz", folder: "Enviados", done: 1, total: 2 }, "Descargando  · Enviados: 1 de 2"],
  ])("with %s", (_name, progress, text) => {
    expect(syncBannerText(progress, accounts)).toBe(text);
  });
});

describe("the colour of a message", () => {
  const accounts = new Map([["a1", newMailAccount("Estudios", "a1")], ["a2", newMailAccount("gone", "a2")]]);
  it("is its account's category colour, or none", () => {
    expect(messageColor(message("1"), accounts, defaultCategories)).toBe("#8b5cf6");
    expect(messageColor(message("1", { accountId: "a2" }), accounts, defaultCategories)).toBeUndefined();
    expect(messageColor(message("1", { accountId: "removed" }), accounts, defaultCategories)).toBeUndefined();
  });
});
