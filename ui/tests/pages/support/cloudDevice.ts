import type { LocalCloud } from "../cloudService";
import type { PageHandle, Viewport } from "./engines";
import type { PageSuite } from "./pageSuite";

// A computer signed in to an account of the local cloud service: a page suite (its own origin, so
// its own local storage) whose main window starts with a stored session, its refresh token in the
// page's credential store, and the stores given.

export const PASSWORD = "Secreta123x";

/** Replies of the commands the main window sends for their effect. */
export const MAIN_REPLIES = {
  update_reminders: null,
  set_session_active: null,
  show_main: null,
  show_login: null,
  show_widget: null,
  cloud_set_events: null,
  preview_alarm_sound: null,
  stop_alarm_preview: null,
};

export interface Account {
  email: string;
  user: { id: string; email: string; displayName: string };
}

let accounts = 0;

/** Creates and activates an account through the service itself. */
export async function newAccount(cloud: LocalCloud, displayName = ""): Promise<Account> {
  const email = `sync${++accounts}-${process.pid}@example.com`;
  await cloud.call("POST", "/api/auth/register", { email, password: PASSWORD, displayName, acceptedTerms: "2026-10-01" });
  const session = (await cloud.call("POST", "/api/auth/verify-email", { email, code: await cloud.code(email, "activation") })) as Account;
  return { email, user: session.user };
}

export interface DeviceOptions {
  /** Store texts by key, laid over the session's. */
  stores?: Record<string, string>;
  /** Members of the stored cloud state, laid over a first sign-in's. */
  cloudState?: Record<string, unknown>;
  replies?: Record<string, unknown>;
  viewport?: Viewport;
}

/** Signs in to the service, stores the session on the suite's origin and opens its main window. */
export async function openSignedInMain(suite: PageSuite, cloud: Pick<LocalCloud, "origin" | "call">, account: Account, deviceId: string, options: DeviceOptions = {}): Promise<PageHandle> {
  const session = (await cloud.call("POST", "/api/auth/login", { email: account.email, password: PASSWORD })) as { refreshToken: string };
  const cloudState = { server: cloud.origin, user: account.user, deviceId, cursor: 0, snapshot: {}, ...options.cloudState };
  await suite.resetStorage({
    "quorvel.cloud": JSON.stringify(cloudState),
    "quorvel.data-owner": account.user.id,
    "test.secret.refresh-token": session.refreshToken,
    ...options.stores,
  });
  return suite.openWindow("main", {
    viewport: options.viewport ?? { width: 1280, height: 800 },
    replies: { ...MAIN_REPLIES, ...options.replies },
  });
}

/** The status the main window's cloud indicator shows; null while the calendar is not drawn. */
export const cloudStatus = (page: PageHandle) =>
  page.evaluate(() => {
    const indicator = document.querySelector(".cloud-indicator");
    return indicator ? [...indicator.classList].find((name) => name !== "icon-button" && name !== "cloud-indicator") ?? "" : null;
  });

export const stored = (page: PageHandle, key: string) => page.evaluate((k) => localStorage.getItem(k), key);

/** The titles of the stored tasks, in their order. */
export const storedTitles = async (page: PageHandle) =>
  (JSON.parse((await stored(page, "quorvel.tasks")) ?? "[]") as { title: string }[]).map((task) => task.title);

/** The commands the page has sent with that name, their arguments in order. */
export const sent = (page: PageHandle, name: string) =>
  page.evaluate((cmd) => window.__bridgeLog.filter((m) => m.cmd === cmd).map((m) => m.args), name);

/** A stored task of the day given. */
export function task(id: string, title: string, dueAt: string, fields: Record<string, unknown> = {}) {
  return {
    id,
    kind: "task",
    title,
    notes: "",
    category: "Empresa",
    dueAt,
    recurrence: { freq: "none", interval: 1, weekdays: [], end: "never" },
    repeatEvery: 0,
    status: "pending",
    completedDates: [],
    createdAt: "2026-12-16T09:00:00.000Z",
    ...fields,
  };
}
