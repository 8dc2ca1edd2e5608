// Who may call the service, which listens on loopback for this computer only. A request must name
// the service by a loopback host, so that a page whose own name was made to lead to 127.0.0.1 (DNS
// rebinding) is refused; a page of another origin may neither call it nor read its answers; and a
// body must be declared JSON, so that a form or a cross-origin "simple" request cannot pass for one.
import { isIP } from "node:net";
import { ApiError } from "./accounts.mjs";

export function isLoopbackHost(host) {
  if (host === "localhost") return true;
  if (isIP(host) === 4) return host.startsWith("127.");
  return host === "::1";
}

/** The host name of a Host header ("127.0.0.1:8787", "[::1]:8787", "localhost"), or none. */
function hostName(header) {
  if (typeof header !== "string") return undefined;
  const match = /^(?:\[([0-9a-f:.]+)\]|([a-z0-9.-]+))(?::\d{1,5})?$/i.exec(header);
  if (!match) return undefined;
  return (match[1] ?? match[2]).toLowerCase();
}

/** Origins that may call with credentials: the app's own page and pages served on loopback. */
export function allowedOrigin(origin, extra) {
  if (!origin) return false;
  if (origin === "quorvel://localhost" || extra.includes(origin)) return true;
  try {
    const url = new URL(origin);
    return (url.protocol === "http:" || url.protocol === "https:") && isLoopbackHost(url.hostname.replace(/^\[|\]$/g, ""));
  } catch {
    return false;
  }
}

/**
 * The refusal of a request (or of a hub socket) by its headers, or none: a Host that does not name
 * loopback, or an Origin other than the allowed ones. Callers that are no page send no Origin.
 */
export function callerRefusal(headers, origins) {
  const host = hostName(headers.host);
  if (host === undefined || !isLoopbackHost(host)) {
    return new ApiError(421, { title: "Misdirected Request", detail: "Este servicio solo atiende en este equipo (127.0.0.1)." });
  }
  if (headers.origin !== undefined && !allowedOrigin(headers.origin, origins)) {
    return new ApiError(403, { title: "Forbidden", detail: "Origen no permitido." });
  }
  return undefined;
}

/** Whether the request declares its body as JSON. */
export function declaresJson(headers) {
  const type = headers["content-type"];
  return typeof type === "string" && /^application\/json\s*(;|$)/i.test(type.trim());
}
