import { invokeForEffect } from "./host";

/**
 * Whether the system may be asked to open the address: a web address with a host (http, https),
 * or a mailto (not asking for an attachment) or tel target, the scheme in any letter case. The back end's open_url keeps the same
 * rule; the page holds to it as well, so that a link from mail, an invitation or another device in
 * any other form (javascript:, data:, file:, a path, an option such as "-x") is never handed over.
 */
export function isOpenableUrl(url: string): boolean {
  const colon = url.indexOf(":");
  if (colon < 0) return false;
  const scheme = url.slice(0, colon).toLowerCase();
  const rest = url.slice(colon + 1);
  if (scheme === "http" || scheme === "https") return rest.length > 2 && rest.startsWith("//");
  if (scheme === "mailto" && asksAttachment(rest)) return false;
  return (scheme === "mailto" || scheme === "tel") && rest.length > 0;
}

/**
 * Whether a mailto target asks the mail program to attach a file ("attach" or "attachment" among its
 * header fields, in any letter case or escaped): mail programs honour it, so a link could send out a
 * file of the user's.
 */
function asksAttachment(target: string): boolean {
  const query = target.indexOf("?");
  if (query < 0) return false;
  return target
    .slice(query + 1)
    .split("&")
    .some((field) => {
      const name = decodedLower(field.split("=")[0] ?? "");
      return name === "attach" || name === "attachment";
    });
}

function decodedLower(text: string): string {
  return text.replace(/%([0-9a-fA-F]{2})/g, (_, hex: string) => String.fromCharCode(parseInt(hex, 16))).toLowerCase();
}

/** Opens an address with the system's default handler; nothing is awaited or reported. */
export function openUrl(url: string): void {
  if (!isOpenableUrl(url)) return;
  invokeForEffect("open_url", { url });
}
