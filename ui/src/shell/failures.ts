// The one place a rejection goes that nothing waits on: it is logged with what was being done, never
// dropped without a trace. A failure the user has to see goes through the sheet's own error line
// instead (`mailReadError` for the mail store's reads).

/** The plain text of a rejection: the text itself, or an error's message. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

/** A rejection handler that logs the failure of `doing` (a short description of the call). */
export function logFailure(doing: string): (failure: unknown) => void {
  return (failure) => console.warn(`${doing}: ${errorText(failure)}`);
}

/** The text the mail sheets show when the store cannot be read: "No se pudo leer el correo (…)". */
export function mailReadError(failure: unknown): string {
  return `No se pudo leer el correo (${errorText(failure)})`;
}
