import type { PageHandle, Viewport } from "./engines";
import type { PageSuite } from "./pageSuite";

// The main window as a signed-in user sees it: a stored session and the given stores.

const SESSION = JSON.stringify({ server: "http://127.0.0.1:1", user: { id: "u1", email: "ana@example.com", displayName: "Ana" }, deviceId: "d1", cursor: 0, snapshot: {} });

/** Replies of the commands the main window sends for their effect. */
export const MAIN_REPLIES = {
  update_reminders: null,
  set_session_active: null,
  show_main: null,
  show_login: null,
  cloud_set_events: null,
  preview_alarm_sound: null,
  stop_alarm_preview: null,
};

/** Stores the session and the given store texts, then opens the main window and waits for its layout. */
export async function openSignedIn(
  suite: PageSuite,
  stores: Record<string, string> = {},
  viewport: Viewport = { width: 1280, height: 800 },
): Promise<PageHandle> {
  // The refresh token lives in the credential store, which the page suite keeps in local storage.
  await suite.resetStorage({ ...stores, "quorvel.cloud": SESSION, "test.secret.refresh-token": "refresh-1" });
  const page = await suite.openWindow("main", { viewport, replies: MAIN_REPLIES });
  await page.waitFor(() => document.querySelector(".sidebar") !== null);
  return page;
}
