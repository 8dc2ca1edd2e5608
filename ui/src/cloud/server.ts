// The servers a sign-in may use, and the legal documents' addresses.

/** The cloud service used wherever no server is stored or typed. */
export const BUILT_IN_SERVER = "https://sync.quorvel.app:8443";

/** The legal documents always come from the built-in server's origin, whatever server is used. */
export const TERMS_URL = `${BUILT_IN_SERVER}/terminos`;
export const PRIVACY_URL = `${BUILT_IN_SERVER}/privacidad`;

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

/** The server text as the sign-in form's switch shows it: without its scheme. */
export function serverLabel(server: string): string {
  return server.replace(/^https?:\/\//, "");
}
