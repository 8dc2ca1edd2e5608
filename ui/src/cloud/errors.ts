// The errors of the cloud client. Each carries a Spanish message ready to be shown, the HTTP status
// (0 when the server could not be reached) and the answer's `code` ("" when it gave none).

export class CloudError extends Error {
  readonly status: number;
  readonly code: string;
  constructor(message: string, status: number, code = "") {
    super(message);
    this.name = "CloudError";
    this.status = status;
    this.code = code;
  }
}

export const VERIFICATION_MESSAGE = "Te enviamos un código a tu correo para activar la cuenta.";

/** The account exists but its e-mail is not confirmed yet: the sign-in form asks for the code. */
export class VerificationRequired extends CloudError {
  readonly email: string;
  constructor(email: string, message = VERIFICATION_MESSAGE, code = "") {
    super(message, 403, code);
    this.name = "VerificationRequired";
    this.email = email;
  }
}

export const SESSION_EXPIRED_MESSAGE = "Tu sesión expiró. Inicia sesión de nuevo.";

/** No session is left: no refresh token is stored, or the server refused it. */
export class SessionExpired extends CloudError {
  constructor() {
    super(SESSION_EXPIRED_MESSAGE, 401);
    this.name = "SessionExpired";
  }
}

export const OFFLINE_MESSAGE = "Sin conexión con el servidor.";
export const UNREACHABLE_MESSAGE = "No se pudo conectar con el servidor. Revisa tu conexión.";
export const TOO_MANY_MESSAGE = "Demasiados intentos. Espera un minuto.";

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The texts of a problem's `errors` member: each field's list in turn, in member order. */
function fieldTexts(errors: unknown): string[] {
  if (typeof errors !== "object" || errors === null) return [];
  return Object.values(errors).flatMap((value: unknown) =>
    (Array.isArray(value) ? value : [value]).filter((text) => text !== null && text !== undefined).map(String),
  );
}

/**
 * The error of an answer outside 200-299, from its status and body text: the body's `detail`, else
 * its field `errors` joined by blanks, else its `title`; a body that does not parse, or a text that
 * comes out blank, gives "Error del servidor (N)". A 429 always reads "Demasiados intentos…".
 */
export function cloudErrorFrom(status: number, text: string): CloudError {
  let message = "";
  let code = "";
  let body: unknown;
  try {
    body = JSON.parse(text);
  } catch {
    body = undefined;
  }
  if (isObject(body)) {
    if (typeof body.code === "string") code = body.code;
    if (typeof body.detail === "string" && body.detail !== "") message = body.detail;
    else if (body.errors !== undefined) message = fieldTexts(body.errors).join(" ");
    else if (typeof body.title === "string") message = body.title;
  }
  if (message.trim() === "") message = `Error del servidor (${status})`;
  if (status === 429) message = TOO_MANY_MESSAGE;
  return new CloudError(message, status, code);
}
