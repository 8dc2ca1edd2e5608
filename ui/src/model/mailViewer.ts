import { format, isSameDay, isSameYear, isValid, parseISO } from "date-fns";
import { es } from "date-fns/locale";
import type { Category, MailAccount, MailMessage, MailProgress, TaskItem } from "./records";
import { spanishNumber } from "./text";

// The rules of the mail viewer: the dates of a row and of the reading view, the task made from a
// message, the pages of the list, and the texts of its banner, choices and empty states. Nothing
// here calls the back end.

/** The messages of one page of the list; a full page means older ones may follow. */
export const MAIL_PAGE_SIZE = 150;

export const MISSING_SOURCE_MAIL = "El correo de origen aún no está en el archivo local (puede seguir descargándose).";

/** A message date ("%Y-%m-%dT%H:%M", local) as a date, or null when it reads as none. */
function messageDate(date: string): Date | null {
  const moment = parseISO(date);
  return isValid(moment) ? moment : null;
}

/** The date of a list row: "HH:mm" today, "d MMM" this year, "d MMM yyyy" before. */
export function mailDateLabel(date: string, now: Date = new Date()): string {
  const moment = messageDate(date);
  if (!moment) return date;
  if (isSameDay(moment, now)) return format(moment, "HH:mm");
  if (isSameYear(moment, now)) return format(moment, "d MMM", { locale: es });
  return format(moment, "d MMM yyyy", { locale: es });
}

/** The date of the reading view: lunes 3 de marzo 2025, 14:05. */
export function mailReadDate(date: string): string {
  const moment = messageDate(date);
  return moment ? format(moment, "EEEE d 'de' MMMM yyyy, HH:mm", { locale: es }) : date;
}

/**
 * The tasks made from mail, filed under the Message-ID of their source mail, or its mail id when
 * it has none; of two tasks with one key the later one in the list wins.
 */
export function tasksByMail(tasks: readonly TaskItem[]): Map<string, TaskItem> {
  const filed = new Map<string, TaskItem>();
  for (const task of tasks) {
    const source = task.sourceEmail;
    if (!source) continue;
    const key = source.messageId || source.mailId;
    if (key) filed.set(key, task);
  }
  return filed;
}

/** The task made from a message, found by its Message-ID, or by its id when it has none. */
export function taskOfMessage(filed: ReadonlyMap<string, TaskItem>, message: Pick<MailMessage, "id" | "messageId">): TaskItem | undefined {
  return filed.get(message.messageId || message.id);
}

/** The list with a further page after it; messages already listed are not listed twice. */
export function appendPage(list: readonly MailMessage[], page: readonly MailMessage[]): MailMessage[] {
  const listed = new Set(list.map((message) => message.id));
  const fresh = page.filter((message) => {
    if (listed.has(message.id)) return false;
    listed.add(message.id);
    return true;
  });
  return fresh.length === 0 ? [...list] : [...list, ...fresh];
}

/** Whether a page was full, so that older messages may exist. */
export function pageWasFull(page: readonly MailMessage[]): boolean {
  return page.length >= MAIL_PAGE_SIZE;
}

/** The line of an empty list. */
export function emptyListText(search: string, syncing: boolean): string {
  if (search !== "") return "Sin resultados.";
  return syncing ? "Descargando tu correo…" : "Aún no hay correos archivados.";
}

/** The banner of a running synchronisation. */
export function syncBannerText(progress: MailProgress | null, accounts: readonly MailAccount[]): string {
  if (!progress) return "Sincronizando…";
  const account = accounts.find((candidate) => candidate.id === progress.accountId)?.email ?? "";
  return `Descargando ${account} · ${progress.folder}: ${spanishNumber(progress.done)} de ${spanishNumber(progress.total)}`;
}

/** An account in the account choice, marked when its last run failed. */
export function accountChoiceLabel(account: MailAccount): string {
  return account.lastError ? `${account.email} ⚠` : account.email;
}

/** The sender as a row and the reading view name it: the display name, else the address. */
export function senderName(message: Pick<MailMessage, "fromName" | "fromEmail">): string {
  return message.fromName || message.fromEmail;
}

/** The text of the reading view: the body, else the preview, else "(sin texto)". */
export function readingText(message: Pick<MailMessage, "body" | "preview">): string {
  return message.body || message.preview || "(sin texto)";
}

/** The colour of a message: its account's category's, or none (the sheet's own accent). */
export function messageColor(
  message: Pick<MailMessage, "accountId">,
  accounts: ReadonlyMap<string, MailAccount>,
  categories: readonly Category[],
): string | undefined {
  const account = accounts.get(message.accountId);
  if (!account) return undefined;
  return categories.find((category) => category.id === account.category)?.color;
}
