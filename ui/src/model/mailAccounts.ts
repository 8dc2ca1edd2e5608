import type { Category, MailAccount, MailAccountConfig, MailProgress, MailStats, OutlookImportSummary } from "./records";
import { accountKey } from "./syncRecords";
import { counted, spanishNumber, timeAgo } from "./text";

// The rules of the mail accounts panel: the account the add form starts from, the host guess, the
// figures and status lines of a row, the 24/7 state line, the Outlook import lines and the texts
// the panel asks and shows. Nothing here calls the back end.

export const DEFAULT_IMAP_PORT = 993;

export const PASSWORD_NEEDED = "Escribe la contraseña del correo";

export const NO_CATEGORY = "Sin categoría";

/** The account the add form starts from. */
export function newMailAccount(categoryId: string, id: string = crypto.randomUUID()): MailAccount {
  return {
    id,
    email: "",
    host: "",
    port: DEFAULT_IMAP_PORT,
    username: "",
    category: categoryId,
    enabled: true,
    lastSync: 0,
    lastError: "",
    uidValidity: 0,
    lastUid: 0,
  };
}

/** The text between the first at sign of an address and the next one (or its end); "" without one. */
export function mailDomain(email: string): string {
  const at = email.indexOf("@");
  if (at < 0) return "";
  const rest = email.slice(at + 1);
  const next = rest.indexOf("@");
  return next < 0 ? rest : rest.slice(0, next);
}

/** "mail." and the address's domain, or "" when the address has none. */
export function guessImapHost(email: string): string {
  const domain = mailDomain(email).trim();
  return domain ? `mail.${domain}` : "";
}

/** The edited account after the address was typed: user name and host follow it until changed by hand. */
export function withTypedEmail(account: MailAccount, typed: string): MailAccount {
  const previous = account.email;
  const username = account.username === "" || account.username === previous ? typed : account.username;
  const host = account.host === "" || account.host === guessImapHost(previous) ? guessImapHost(typed) : account.host;
  return { ...account, email: typed, username, host };
}

/** What is wrong with the port typed, said beside the field; none for a port it may take. */
export const PORT_OUT_OF_RANGE = "El puerto debe ser un número entero entre 1 y 65535.";

/** The port typed: the number as typed, or 993 when the text is empty, 0 or no number. */
export function portFromText(text: string): number {
  const port = Number(text);
  return Number.isNaN(port) || port === 0 ? DEFAULT_IMAP_PORT : port;
}

/** The size of an account's archive of raw copies: KB (at least 1), MB with one decimal, GB with two. */
/**
 * The problem of a typed port, or null: an empty field, 0 or no number stand for 993; anything else
 * must be a whole number from 1 to 65535, which is all the back end reads as a port.
 */
export function portProblem(text: string): string | null {
  const port = portFromText(text);
  return Number.isInteger(port) && port >= 1 && port <= 65535 ? null : PORT_OUT_OF_RANGE;
}

export function formatArchiveSize(bytes: number): string {
  if (bytes < 1_048_576) return `${Math.max(1, Math.round(bytes / 1024))} KB`;
  if (bytes < 1_073_741_824) return `${(bytes / 1_048_576).toFixed(1)} MB`;
  return `${(bytes / 1_073_741_824).toFixed(2)} GB`;
}

/** The name of a category id, or "Sin categoría". */
export function categoryName(categories: readonly Category[], id: string): string {
  return categories.find((category) => category.id === id)?.name ?? NO_CATEGORY;
}

/** The configurations of other devices whose address is no local account's, in their order. */
export function configsFromElsewhere(configs: readonly MailAccountConfig[], accounts: readonly MailAccount[]): MailAccountConfig[] {
  const local = new Set(accounts.map(accountKey));
  return configs.filter((config) => !local.has(accountKey(config)));
}

/** The new account a configuration of another device is connected here as. */
export function accountFromConfig(config: MailAccountConfig, id?: string): MailAccount {
  const { email, host, port, username, category } = config;
  return { ...newMailAccount(category, id), email, host, port, username, category };
}

/** "{domain} → {category name}" for each account, joined by " · ". */
export function domainSummary(accounts: readonly MailAccount[], categories: readonly Category[]): string {
  return accounts.map((account) => `${mailDomain(account.email)} → ${categoryName(categories, account.category)}`).join(" · ");
}

/** The figures line of an account's row. */
export function statsLine(stats: MailStats): string {
  const figures = [
    counted(stats.messages, "correo", "correos", spanishNumber),
    counted(stats.meetings, "reunión", "reuniones", spanishNumber),
    counted(stats.folders, "carpeta", "carpetas"),
  ];
  return `${figures.join(" · ")} · ${formatArchiveSize(stats.archiveBytes)}`;
}

export type AccountStatusKind = "progress" | "error" | "synced" | "pending";

export interface AccountStatus {
  kind: AccountStatusKind;
  text: string;
}

/** The status line of an account: the folder being fetched, the last error, the last sync, or pending. */
export function accountStatus(account: MailAccount, progress: MailProgress | undefined, now: number = Date.now()): AccountStatus {
  if (progress) {
    return { kind: "progress", text: `Descargando ${progress.folder}: ${spanishNumber(progress.done)} de ${spanishNumber(progress.total)}` };
  }
  if (account.lastError) return { kind: "error", text: account.lastError };
  if (account.lastSync !== 0) return { kind: "synced", text: `Sincronizada ${timeAgo(account.lastSync, now)}` };
  return { kind: "pending", text: "Pendiente de sincronizar" };
}

/** What the panel reads of an account the cloud service reads around the clock. */
export interface ServerAccountState {
  enabled: boolean;
  lastError: string;
  lastSyncAt: string;
}

/** The state text of a 24/7 line, and whether it shows an error. */
export function serverState(server: ServerAccountState, now: number = Date.now()): { text: string; error: boolean } {
  if (!server.enabled) return { text: "Servidor 24/7: en pausa", error: false };
  if (server.lastError) return { text: `Servidor 24/7: ${server.lastError}`, error: true };
  // A time the service wrote in a form no date reads counts as no time at all.
  const checked = server.lastSyncAt ? Date.parse(server.lastSyncAt) : Number.NaN;
  if (!Number.isNaN(checked)) return { text: `Servidor 24/7: activo, revisado ${timeAgo(checked, now)}`, error: false };
  return { text: "Servidor 24/7: conectando…", error: false };
}

/** The question before an account and its local archive are removed. */
export function removeQuestion(email: string): string {
  return `¿Quitar ${email}?\n\nSe borrará el ARCHIVO LOCAL de esta cuenta (todos sus correos y reuniones guardados en esta PC) y dejará de aparecer en tus otros equipos. Las reuniones ya sincronizadas en la nube se conservan.`;
}

/** The question before the cloud service stops reading an account. */
export function serverRemoveQuestion(email: string): string {
  return `¿Dejar de leer ${email} desde el servidor? Se borra su contraseña del servidor; las reuniones ya sincronizadas se conservan.`;
}

/** One item of the Outlook import's result list. */
export type ImportLine =
  | { kind: "empty"; text: string }
  | { kind: "skipped"; text: string }
  | { kind: "imported"; text: string; reassigned: string[]; leftOut: string | null };

/** The result list of an Outlook import, one item per summary in the answer's order. */
export function importLines(summaries: readonly OutlookImportSummary[]): ImportLine[] {
  if (summaries.length === 0) return [{ kind: "empty", text: "Outlook no tiene calendarios con reuniones." }];
  return summaries.map((summary): ImportLine => {
    if (summary.skipped) return { kind: "skipped", text: `${summary.store}: ${summary.skipped}` };
    const own = summary.ownAppointments > 0 ? `, ${counted(summary.ownAppointments, "cita propia", "citas propias")} sin invitados` : "";
    const reassigned = summary.reassigned.map((entry) => `↳ ${counted(entry.count, "asignada", "asignadas")} a su cuenta ${entry.email}`);
    const leftOut =
      summary.leftOut.length === 0
        ? null
        : `No importadas por ser de cuentas que no están en la app: ${summary.leftOut
            .map((entry) => `${entry.email} (${entry.count})`)
            .join(", ")}. Añade esas cuentas y vuelve a importar si las quieres.`;
    return {
      kind: "imported",
      text: `Calendario de ${summary.accountEmail}: ${counted(summary.events, "reunión importada", "reuniones importadas", spanishNumber)} (${counted(summary.series, "serie recurrente", "series recurrentes")}${own})`,
      reassigned,
      leftOut,
    };
  });
}
