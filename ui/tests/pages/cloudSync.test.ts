import { describe, expect, it } from "vitest";
import { REQUEST_TIMEOUT_MS } from "../../src/cloud/client";
import type { CloudEvent } from "../../src/model/records";
import { cloudEvent, membersReversed } from "../unit/fixtures";
import { localCloudForFile } from "./cloudService";
import { cloudStatus, MAIN_REPLIES, newAccount, openSignedInMain, sent, storedTitles, task } from "./support/cloudDevice";
import type { PageHandle } from "./support/engines";
import { click, fill } from "./support/formDriver";
import { pageSuite } from "./support/pageSuite";

// Two computers of one account against the local cloud service, each a page suite of its own (its
// own origin and local storage): an edit made in one main window reaches the other through the hub
// without a reload, a change made while pushes fail goes up once the browser is online again, of
// two edits of one record the newer one stands though the older one reaches the server last, a
// refused record takes the server's version, and an ended session shows as expired. Then one
// computer's runs of mail against events the server holds in another member order, and a server
// that takes requests and never answers them.

const first = pageSuite();
const second = pageSuite();
const POLL = { timeout: 20_000, interval: 50 };

const service = localCloudForFile("quorvel-sync-");

const connections = async (email: string) =>
  ((await service.cloud.call("GET", `/test/hub?email=${encodeURIComponent(email)}`)) as { connections: number }).connections;
const serverIds = async (email: string) =>
  ((await service.cloud.call("GET", `/test/records?email=${encodeURIComponent(email)}`)) as { items: { kind: string; id: string }[] }).items
    .filter((item) => item.kind === "task")
    .map((item) => item.id);
const loads = (page: PageHandle) => page.evaluate(() => localStorage.getItem("test.loads.main"));

/** Types a title into the open editor and saves it, as a person does. */
async function createInEditor(page: PageHandle, title: string): Promise<void> {
  await page.evaluate(() => document.querySelector<HTMLElement>(".toolbar-right .primary")!.click());
  await page.waitFor(() => document.querySelector(".task-editor input") !== null);
  await page.evaluate((text) => {
    const input = document.querySelector<HTMLInputElement>(".task-editor input")!;
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
    document.querySelector<HTMLElement>('.task-editor button[type="submit"]')!.click();
  }, title);
  await page.waitFor(() => document.querySelector(".shell")?.getAttribute("data-sheets") === "");
}

/** Opens the item of that title from the week in the editor, gives it a new title and saves it. */
async function renameInEditor(page: PageHandle, title: string, newTitle: string): Promise<void> {
  await page.waitFor((text) => [...document.querySelectorAll(".mini-body .mini-title")].some((t) => t.textContent === text), title);
  await page.evaluate((text) => {
    const card = [...document.querySelectorAll<HTMLElement>(".mini-body")].find((c) => c.querySelector(".mini-title")?.textContent === text);
    card!.click();
  }, title);
  await page.waitFor(() => document.querySelector(".detail-sheet") !== null);
  await click(page, ".detail-sheet .sheet-actions button", "Editar");
  await page.waitFor(() => document.querySelector(".task-editor") !== null);
  await fill(page, "Título", newTitle);
  await click(page, '.task-editor button[type="submit"]');
  await page.waitFor(() => document.querySelector(".shell")?.getAttribute("data-sheets") === "");
}

const today = () => {
  const now = new Date();
  return `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, "0")}-${String(now.getDate()).padStart(2, "0")}`;
};

const serverTitle = async (email: string, id: string) =>
  ((await service.cloud.call("GET", `/test/records?email=${encodeURIComponent(email)}`)) as { items: { kind: string; id: string; data: { title?: string } | null }[] }).items.find(
    (item) => item.kind === "task" && item.id === id,
  )?.data?.title;

const shownTitles = (page: PageHandle) =>
  page.evaluate(() => [...document.querySelectorAll(".mini-task")].map((card) => card.textContent ?? ""));

describe("two computers of one account", () => {
  it("get each other's changes through the hub while they stay open", async () => {
    const account = await newAccount(service.cloud);
    const one = await openSignedInMain(first, service.cloud, account, "first");
    await expect.poll(() => cloudStatus(one), POLL).toBe("synced");
    await expect.poll(() => connections(account.email), POLL).toBe(1);

    // The second computer starts with a task of its own: its first sync pushes it, and the hub
    // tells the first one, which pulls it.
    const other = await openSignedInMain(second, service.cloud, account, "second", {
      stores: { "quorvel.tasks": JSON.stringify([task("t-2", "Informe del segundo", "2026-12-20")]) },
    });
    await expect.poll(() => cloudStatus(other), POLL).toBe("synced");
    await expect.poll(() => storedTitles(one), POLL).toEqual(["Informe del segundo"]);
    await expect.poll(() => connections(account.email), POLL).toBe(2);

    // A task made in the first window's editor shows in the second window's calendar.
    await createInEditor(one, "Comprar pan");
    await expect.poll(() => storedTitles(other), POLL).toEqual(["Informe del segundo", "Comprar pan"]);
    await expect.poll(async () => (await shownTitles(other)).some((text) => text.includes("Comprar pan")), POLL).toBe(true);
    await other.screenshot(second.artefact("cloud-sync-second.png"));

    // A push from a third device reaches both.
    await service.cloud.call("POST", "/test/records", { email: account.email, kind: "task", id: "t-3", data: task("t-3", "Desde el móvil", "2026-12-21") });
    for (const page of [one, other]) {
      await expect.poll(() => storedTitles(page), POLL).toEqual(["Informe del segundo", "Comprar pan", "Desde el móvil"]);
    }
    expect([await loads(one), await loads(other)]).toEqual(["1", "1"]);
  });

  it("push a change made while pushes failed once the browser is online again", async () => {
    const account = await newAccount(service.cloud);
    await service.cloud.call("POST", "/test/faults", { path: "/api/sync/push", drop: true });
    try {
      const page = await openSignedInMain(first, service.cloud, account, "offline", {
        stores: { "quorvel.tasks": JSON.stringify([task("t-off", "Sin red", "2026-12-20")]) },
      });
      await expect.poll(() => cloudStatus(page), POLL).toBe("offline");
      expect(await serverIds(account.email)).toEqual([]);
      await service.cloud.call("DELETE", "/test/faults");
      await page.evaluate(() => window.dispatchEvent(new Event("online")));
      await expect.poll(() => cloudStatus(page), POLL).toBe("synced");
      expect(await serverIds(account.email)).toEqual(["t-off"]);
    } finally {
      await service.cloud.call("DELETE", "/test/faults");
    }
  });

  it("keep the newer of two edits when the older one reaches the server last", async () => {
    const account = await newAccount(service.cloud);
    await service.cloud.call("POST", "/test/records", { email: account.email, kind: "task", id: "t-e", data: task("t-e", "Original", today()), notify: false });
    const phone = await openSignedInMain(first, service.cloud, account, "phone");
    await expect.poll(() => storedTitles(phone), POLL).toEqual(["Original"]);
    const laptop = await openSignedInMain(second, service.cloud, account, "laptop");
    await expect.poll(() => storedTitles(laptop), POLL).toEqual(["Original"]);

    // The phone edits while its pushes fail, and is closed before they work again.
    await service.cloud.call("POST", "/test/faults", { path: "/api/sync/push", drop: true });
    try {
      await renameInEditor(phone, "Original", "Del móvil");
      await expect.poll(() => cloudStatus(phone), POLL).toBe("offline");
      await phone.close();
    } finally {
      await service.cloud.call("DELETE", "/test/faults");
    }

    // A moment later the laptop edits the same task, and its edit goes up.
    await new Promise((resolve) => setTimeout(resolve, 20));
    await renameInEditor(laptop, "Original", "Del portátil");
    await expect.poll(() => serverTitle(account.email, "t-e"), POLL).toBe("Del portátil");

    // The phone comes back with its older edit: the server refuses it and hands back the newer one.
    const again = await first.openWindow("main", { viewport: { width: 1280, height: 800 }, replies: MAIN_REPLIES });
    await expect.poll(() => storedTitles(again), POLL).toEqual(["Del portátil"]);
    await expect.poll(() => cloudStatus(again), POLL).toBe("synced");
    expect(await serverTitle(account.email, "t-e")).toBe("Del portátil");
    expect(await storedTitles(laptop)).toEqual(["Del portátil"]);
  });

  it("take the server's version of a record it refused", async () => {
    const account = await newAccount(service.cloud);
    await service.cloud.call("POST", "/test/records", { email: account.email, kind: "task", id: "t-r", data: task("t-r", "Versión del servidor", "2026-12-20"), notify: false });
    await service.cloud.call("POST", "/test/reject", { email: account.email, kind: "task", id: "t-r" });
    // This computer changed the task since it last agreed with the server, so its pull keeps the
    // local version and its push sends it, which the server refuses.
    const page = await openSignedInMain(first, service.cloud, account, "refused", {
      stores: { "quorvel.tasks": JSON.stringify([task("t-r", "Versión local", "2026-12-20")]) },
      cloudState: { snapshot: { "task:t-r": "old:1" } },
    });
    await expect.poll(() => cloudStatus(page), POLL).toBe("synced");
    expect(await storedTitles(page)).toEqual(["Versión del servidor"]);
  });

  it("show an ended session as expired and ask for the login window with its message", async () => {
    const account = await newAccount(service.cloud);
    const page = await openSignedInMain(first, service.cloud, account, "expiring");
    await expect.poll(() => cloudStatus(page), POLL).toBe("synced");
    await expect.poll(() => connections(account.email), POLL).toBe(1);
    // Every session of the account ends, and with it the hub connection; the next sync (here the
    // browser coming online) finds the session gone.
    await service.cloud.call("POST", "/test/revoke", { email: account.email });
    await expect.poll(() => connections(account.email), POLL).toBe(0);
    await page.evaluate(() => window.dispatchEvent(new Event("online")));
    await page.waitFor(() => window.__bridgeLog.some((m) => m.cmd === "show_login"), undefined, 20_000);
    expect(await sent(page, "set_session_active")).toEqual([{ active: true }, { active: false }]);
    expect(await sent(page, "show_login")).toEqual([{ message: "Tu sesión expiró. Inicia sesión de nuevo." }]);
    expect(await page.evaluate(() => document.querySelector(".shell")?.getAttribute("data-session"))).toBe("signed-out");
    expect(await page.evaluate(() => localStorage.getItem("test.secret.refresh-token"))).toBeNull();
  });
});

/** A weekly meeting event as the back end exports it. */
const meeting = (uid: string, subject: string) =>
  cloudEvent(uid, { subject, location: "Sala 2", recurrence: { freq: "weekly", interval: 1, weekdays: [1], end: "never", until: "", count: 0 } as CloudEvent["recurrence"] });
const mailRuns = (page: PageHandle) => page.evaluate(() => window.__bridgeLog.filter((m) => m.cmd === "mail_export_events").length);

describe("one computer", () => {
  it("pushes nothing for mail runs that change nothing, whatever member order the server keeps the events in", async () => {
    const account = await newAccount(service.cloud);
    const events = [meeting("m-1", "Comité"), meeting("m-2", "Revisión")];
    // Another device pushed the events; the server hands their members back in another order.
    for (const event of events) {
      await service.cloud.call("POST", "/test/records", { email: account.email, kind: "meeting-event", id: `${event.uid}|`, data: membersReversed(event), notify: false });
    }
    const page = await openSignedInMain(first, service.cloud, account, "mail-runs", { replies: { mail_export_events: [], mail_accounts: [] } });
    await expect.poll(() => cloudStatus(page), POLL).toBe("synced");
    await expect.poll(() => mailRuns(page), POLL).toBe(1);

    // From here every push fails, so what each one carries stays counted as pending.
    await service.cloud.call("POST", "/test/faults", { path: "/api/sync/push", status: 503 });
    try {
      await page.evaluate((exported) => {
        const scope = window as unknown as { __pushed: string[][] };
        scope.__pushed = [];
        const fetchNow = window.fetch.bind(window);
        window.fetch = (input, init) => {
          if (String(input).endsWith("/api/sync/push") && typeof init?.body === "string") {
            scope.__pushed.push((JSON.parse(init.body) as { items: { kind: string; id: string }[] }).items.map((item) => `${item.kind}:${item.id}`));
          }
          return fetchNow(input, init);
        };
        window.__bridgeReplies.mail_export_events = exported;
        for (let run = 0; run < 4; run++) window.__quorvelReceive?.("mail:updated", null);
      }, events);
      await expect.poll(() => mailRuns(page), POLL).toBe(5);
      // One change of the user's own.
      await createInEditor(page, "Llamar a Luis");
      await expect.poll(() => cloudStatus(page), POLL).toBe("offline");
      await page.evaluate(() => document.querySelector<HTMLElement>('.top-actions .icon-button[title="Configuración"]')!.click());
      await expect
        .poll(() => page.evaluate(() => document.querySelector(".cloud-account .cloud-account-status")?.textContent ?? ""), POLL)
        .toBe("Sin conexión (los cambios quedan pendientes) · 1 cambio(s) por subir");
      const pushed = (await page.evaluate(() => (window as unknown as { __pushed: string[][] }).__pushed)).flat();
      expect(pushed.length).toBeGreaterThan(0);
      expect(pushed.every((key) => key.startsWith("task:"))).toBe(true);
    } finally {
      await service.cloud.call("DELETE", "/test/faults");
    }
  });

  it("sets aside a task too large for the server, pushes the rest and says so in the panel", async () => {
    const account = await newAccount(service.cloud);
    const page = await openSignedInMain(first, service.cloud, account, "too-large", {
      stores: {
        "quorvel.tasks": JSON.stringify([
          task("t-small", "Pequeña", "2026-12-20"),
          task("t-huge", "Enorme", "2026-12-21", { notes: "x".repeat(1100 * 1024) }),
          task("t-next", "Siguiente", "2026-12-22"),
        ]),
      },
    });
    await expect.poll(() => cloudStatus(page), POLL).toBe("synced");
    await expect.poll(async () => (await serverIds(account.email)).sort(), POLL).toEqual(["t-next", "t-small"]);
    await page.evaluate(() => document.querySelector<HTMLElement>('.top-actions .icon-button[title="Configuración"]')!.click());
    await expect
      .poll(() => page.evaluate(() => document.querySelector(".cloud-account")?.textContent ?? ""), POLL)
      .toContain("Un cambio es demasiado grande para la nube y no se subió; los demás sí.");
    await page.screenshot(first.artefact("cloud-too-large.png"));
  });

  it.each([
    ["pull", "/api/sync/pull"],
    ["push", "/api/sync/push"],
  ])("shows a %s that the server takes and never answers as offline once the request's time-out has passed, and syncs again soon after it answers", async (name, path) => {
    const account = await newAccount(service.cloud);
    const page = await openSignedInMain(first, service.cloud, account, `silent-${name}`);
    await expect.poll(() => cloudStatus(page), POLL).toBe("synced");
    await service.cloud.call("POST", "/test/faults", { path, delayMs: 600_000 });
    try {
      // The page holds its access token now; until the server answers again, its requests'
      // time-outs come after 50 ms.
      await page.evaluate((timeout) => {
        type SetTimer = (handler: unknown, delay?: number, ...rest: unknown[]) => number;
        const scope = window as unknown as { setTimeout: SetTimer; __setTimeout: SetTimer };
        const setTimer = (scope.__setTimeout = scope.setTimeout);
        scope.setTimeout = (handler, delay, ...rest) => setTimer.call(window, handler, delay === timeout ? 50 : delay, ...rest);
      }, REQUEST_TIMEOUT_MS);
      if (name === "pull") await page.evaluate(() => window.dispatchEvent(new Event("online")));
      else await createInEditor(page, "Llamar a Luis");
      await expect.poll(() => cloudStatus(page), POLL).toBe("offline");
      expect(await page.evaluate(() => document.querySelector(".cloud-indicator")?.getAttribute("title"))).toBe("Nube: Sin conexión (los cambios quedan pendientes)");
      await service.cloud.call("DELETE", "/test/faults");
      await page.evaluate(() => {
        const scope = window as unknown as { setTimeout: unknown; __setTimeout: unknown };
        scope.setTimeout = scope.__setTimeout;
      });
      // Nothing tells the page the server is back: it tries again by itself within seconds.
      await expect.poll(() => cloudStatus(page), POLL).toBe("synced");
    } finally {
      await service.cloud.call("DELETE", "/test/faults");
    }
  });
});
