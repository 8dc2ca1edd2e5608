import { invoke } from "./host";

/** Opens an address with the system's default handler; nothing is awaited or reported. */
export function openUrl(url: string): void {
  invoke("open_url", { url }).catch(() => {});
}
