import type { MailAccount, MailMessage } from "../../../src/model/records";
import type { PageHandle } from "./engines";

// Records of the mail commands as the back end answers them, for the page tests of the mail
// accounts panel and of the mail viewer, and the few in-page steps both suites take.

export const account = (id: string, email: string, fields: Partial<MailAccount> = {}): MailAccount => ({
  id,
  email,
  host: `mail.${email.split("@")[1] ?? ""}`,
  port: 993,
  username: email,
  category: "Empresa",
  enabled: true,
  lastSync: 0,
  lastError: "",
  uidValidity: 0,
  lastUid: 0,
  ...fields,
});

export const message = (id: string, fields: Partial<MailMessage> = {}): MailMessage => ({
  id,
  accountId: "a1",
  folder: "Bandeja de entrada",
  messageId: `<${id}@example.com>`,
  fromName: "Luis Pérez",
  fromEmail: "luis@example.com",
  subject: `Asunto ${id}`,
  date: "2025-03-03T14:05",
  preview: `Vista previa ${id}`,
  hasInvite: false,
  hasRaw: true,
  ...fields,
});

/** The replies of every mail command, with the given ones laid over them. */
export function mailReplies(replies: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    mail_accounts: [],
    mail_stats: [],
    mail_is_syncing: false,
    mail_sync_now: [],
    mail_folders: [],
    mail_messages: [],
    mail_message: null,
    mail_export_events: [],
    mail_save_account: null,
    mail_remove_account: null,
    mail_open_original: null,
    mail_import_outlook: [],
    ...replies,
  };
}

/** Sets the canned reply of a command inside the page. */
export const reply = (page: PageHandle, command: string, value: unknown) =>
  page.evaluate(([cmd, val]) => {
    window.__bridgeReplies[cmd] = val;
  }, [command, value] as [string, unknown]);

/** Sends back-end events to the page, one after the other in the same task. */
export const hostEvents = (page: PageHandle, events: [name: string, payload: unknown][]) =>
  page.evaluate((list) => {
    const receive = (window as unknown as { __quorvelReceive(n: string, p: unknown): void }).__quorvelReceive;
    for (const [event, data] of list) receive(event, data);
  }, events);

/** Sets the value of an input several times in the same task, as fast typing does. */
export const typeQuickly = (page: PageHandle, selector: string, values: string[]) =>
  page.evaluate(([sel, list]) => {
    const field = document.querySelector<HTMLInputElement>(sel);
    if (!field) throw new Error(`no field ${sel}`);
    for (const value of list) {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set?.call(field, value);
      field.dispatchEvent(new Event("input", { bubbles: true }));
    }
  }, [selector, values] as [string, string[]]);

/**
 * Holds the answers of a command until the test lets them go: each call is answered, in turn, by
 * the next `release(page, command, value)`.
 */
export const holdReplies = (page: PageHandle, command: string) =>
  page.evaluate((cmd) => {
    const held: ((value: unknown) => void)[] = [];
    const w = window as unknown as { __held: Record<string, ((value: unknown) => void)[]> };
    w.__held = { ...w.__held, [cmd]: held };
    window.__bridgeReplies[cmd] = () => new Promise((resolve) => held.push(resolve));
  }, command);

/** How many calls of a held command wait for their answer. */
export const heldCount = (page: PageHandle, command: string) =>
  page.evaluate((cmd) => (window as unknown as { __held: Record<string, unknown[]> }).__held[cmd]?.length ?? 0, command);

/** Answers the oldest held call of the command (or the one at `index`) with the value. */
export const release = (page: PageHandle, command: string, value: unknown, index = 0) =>
  page.evaluate(([cmd, val, at]) => {
    const held = (window as unknown as { __held: Record<string, ((value: unknown) => void)[]> }).__held[cmd]!;
    held.splice(at, 1)[0]!(val);
  }, [command, value, index] as [string, unknown, number]);

/** Makes the page's confirmation dialog answer `answer` and note every question asked. */
export const answerConfirm = (page: PageHandle, answer: boolean) =>
  page.evaluate((yes) => {
    const w = window as unknown as { __asked: string[] };
    w.__asked = [];
    window.confirm = (question?: string) => {
      w.__asked.push(String(question));
      return yes;
    };
  }, answer);

export const asked = (page: PageHandle) => page.evaluate(() => (window as unknown as { __asked: string[] }).__asked);

/** Notes every "quorvel:mail-accounts-changed" the page fires, by its detail. */
export const noteAccountChanges = (page: PageHandle) =>
  page.evaluate(() => {
    const w = window as unknown as { __changes: unknown[] };
    w.__changes = [];
    window.addEventListener("quorvel:mail-accounts-changed", (event) => w.__changes.push((event as CustomEvent).detail));
  });

export const accountChanges = (page: PageHandle) => page.evaluate(() => (window as unknown as { __changes: unknown[] }).__changes);

/** Picks the option of the select matching the selector. */
export const pick = (page: PageHandle, selector: string, value: string) =>
  page.evaluate(([sel, val]) => {
    const field = document.querySelector<HTMLSelectElement>(sel);
    if (!field) throw new Error(`no select ${sel}`);
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value")?.set?.call(field, val);
    field.dispatchEvent(new Event("change", { bubbles: true }));
  }, [selector, value] as [string, string]);
