// The servers a sign-in may use, and the legal documents' addresses.

/** The product's cloud service. */
export const PRODUCT_SERVER = "https://sync.quorvel.app:8443";

export const SERVER_REFUSED =
  "El servidor debe empezar por https:// (http:// solo para este equipo: localhost, 127.0.0.1 o ::1).";
export const SERVER_INVALID = "La dirección del servidor no es válida.";

function isLoopback(hostname: string): boolean {
  const host = hostname.replace(/^\[|\]$/g, "").toLowerCase();
  if (host === "localhost" || host === "::1") return true;
  const parts = host.split(".");
  return parts.length === 4 && parts[0] === "127" && parts.every((part) => /^\d{1,3}$/.test(part) && Number(part) <= 255);
}

/**
 * Why a server text may not be used, or null when it may: it must be https, or plain http on a
 * loopback address, so that a password never travels in the clear.
 */
export function serverRefusal(server: string): string | null {
  let url: URL;
  try {
    url = new URL(server);
  } catch {
    return SERVER_INVALID;
  }
  if (url.protocol === "https:") return null;
  if (url.protocol === "http:" && isLoopback(url.hostname)) return null;
  return url.protocol === "http:" ? SERVER_REFUSED : SERVER_INVALID;
}

/**
 * The cloud server the host gives this run as its built-in one (the local service of `make run`),
 * handed over before the page's scripts run, as the window's label is; none when it gives none.
 * Read through globalThis: the model's tests run this module outside a page.
 */
function hostBuiltInServer(): string | null {
  const server = (globalThis as { __QUORVEL_SERVER__?: unknown }).__QUORVEL_SERVER__;
  return typeof server === "string" && server !== "" ? server : null;
}

/**
 * The cloud service used wherever no server is stored or typed: the one the host gives this run
 * when it may be used (as `make run` gives the local service), else the product's.
 */
export const BUILT_IN_SERVER = ((given) => (given !== null && serverRefusal(given) === null ? given.replace(/\/+$/, "") : PRODUCT_SERVER))(
  hostBuiltInServer(),
);

/** The legal documents always come from the built-in server's origin, whatever server is used. */
export const TERMS_URL = `${BUILT_IN_SERVER}/terminos`;
export const PRIVACY_URL = `${BUILT_IN_SERVER}/privacidad`;

/** The server text as the sign-in form's switch shows it: without its scheme. */
export function serverLabel(server: string): string {
  return server.replace(/^https?:\/\//, "");
}
