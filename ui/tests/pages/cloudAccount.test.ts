import { describe, expect, it } from "vitest";
import { localCloudForFile } from "./cloudService";
import { cloudStatus, newAccount, openSignedInMain, PASSWORD, sent, stored, task, type Account } from "./support/cloudDevice";
import type { PageHandle } from "./support/engines";
import { pageSuite } from "./support/pageSuite";

// The cloud account panel at the top of the settings, against the local cloud service: who is
// signed in and the sync status, the password form, logging out and deleting the account, each of
// which leaves the local stores empty and asks for the login window.

const suite = pageSuite();
const POLL = { timeout: 20_000, interval: 50 };
const NEW_PASSWORD = "OtraClave456";

const service = localCloudForFile("quorvel-account-");

const TASKS = JSON.stringify([task("t-1", "Revisar contrato", "2026-12-18")]);

/** The main window of a signed-in computer, synced, with its settings open; confirmations say `answer`. */
async function openPanel(account: Account, answer = true): Promise<PageHandle> {
  const page = await openSignedInMain(suite, service.cloud, account, "panel", { stores: { "quorvel.tasks": TASKS } });
  await expect.poll(() => cloudStatus(page), POLL).toBe("synced");
  await page.evaluate((yes) => {
    window.confirm = (question) => {
      (window as unknown as { questions: unknown[] }).questions = [...((window as unknown as { questions?: unknown[] }).questions ?? []), question];
      return yes;
    };
    document.querySelector<HTMLElement>('.top-actions .icon-button[title="Configuración"]')!.click();
  }, answer);
  await page.waitFor(() => document.querySelector(".settings-sheet .cloud-account") !== null);
  return page;
}

const panelText = (page: PageHandle, selector: string) =>
  page.evaluate((css) => document.querySelector(`.cloud-account ${css}`)?.textContent?.trim() ?? null, selector);

const click = (page: PageHandle, selector: string, text: string | null = null) =>
  page.evaluate(
    ([css, caption]) => {
      const element = [...document.querySelectorAll<HTMLElement>(`.cloud-account ${css}`)].find((e) => caption === null || e.textContent?.trim() === caption);
      if (!element) throw new Error(`nothing to click: ${css} ${caption}`);
      element.click();
    },
    [selector, text] as const,
  );

/** Types into the panel's field of that caption, one character at a time. */
const type = (page: PageHandle, caption: string, text: string) =>
  page.evaluate(
    ([label, value]) => {
      const field = [...document.querySelectorAll(".cloud-account label")].find((l) => l.textContent?.trim().startsWith(label))?.querySelector("input");
      if (!field) throw new Error(`no field ${label}`);
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
      set.call(field, "");
      field.dispatchEvent(new Event("input", { bubbles: true }));
      for (const character of value) {
        set.call(field, field.value + character);
        field.dispatchEvent(new Event("input", { bubbles: true }));
      }
    },
    [caption, text] as const,
  );

const submitDisabled = (page: PageHandle) =>
  page.evaluate(() => document.querySelector<HTMLButtonElement>('.cloud-account form button[type="submit"]')!.disabled);

/** What signing out leaves on this computer, and what the page told the back end. */
async function afterSignOut(page: PageHandle) {
  await page.waitFor(() => window.__bridgeLog.some((m) => m.cmd === "show_login"), undefined, 20_000);
  const cloudState = JSON.parse((await stored(page, "quorvel.cloud")) ?? "null") as { user: unknown; cursor: number; snapshot: object };
  return {
    tasks: JSON.parse((await stored(page, "quorvel.tasks")) ?? "null"),
    owner: await stored(page, "quorvel.data-owner"),
    token: await stored(page, "test.secret.refresh-token"),
    cloudState: { user: cloudState.user, cursor: cloudState.cursor, snapshot: cloudState.snapshot },
    session: await sent(page, "set_session_active"),
    login: await sent(page, "show_login"),
    drawn: await page.evaluate(() => document.querySelector(".shell")?.getAttribute("data-session")),
  };
}

const SIGNED_OUT = {
  tasks: [],
  owner: null,
  token: null,
  cloudState: { user: null, cursor: 0, snapshot: {} },
  session: [{ active: true }, { active: false }],
  login: [{ message: null }],
  drawn: "signed-out",
};

describe("the cloud account panel", () => {
  it("shows who is signed in and the sync status, and changes the password", async () => {
    const account = await newAccount(service.cloud, "Ana Pérez");
    const page = await openPanel(account);
    expect(await panelText(page, ".cloud-account-who b")).toBe("Ana Pérez");
    expect(await panelText(page, ".cloud-account-who span")).toBe(account.email);
    expect(await panelText(page, ".cloud-account-status")).toMatch(/^Sincronizado · hace /);
    expect(await page.evaluate(() => document.querySelector(".cloud-account .cloud-dot")!.className)).toBe("cloud-dot synced");
    await page.screenshot(suite.artefact("cloud-account-panel.png"));

    await click(page, ".cloud-actions button", "Cambiar contraseña");
    expect(await submitDisabled(page)).toBe(true);
    await type(page, "Contraseña actual", "NoEsLaMia99");
    await type(page, "Contraseña nueva", NEW_PASSWORD);
    await click(page, 'form button[type="submit"]');
    await page.waitFor(() => document.querySelector(".cloud-account form .mail-form-error") !== null, undefined, 20_000);
    await page.screenshot(suite.artefact("cloud-account-password-error.png"));

    await type(page, "Contraseña actual", PASSWORD);
    await click(page, 'form button[type="submit"]');
    await page.waitFor(() => document.querySelector(".cloud-account .auth-notice") !== null, undefined, 20_000);
    expect(await panelText(page, ".auth-notice")).toBe("Contraseña cambiada.");
    expect(await page.evaluate(() => document.querySelector(".cloud-account form"))).toBeNull();
    // The new password is the one the service now takes.
    await service.cloud.call("POST", "/api/auth/login", { email: account.email, password: NEW_PASSWORD });
  });

  it("logs out after the confirmation, wiping this computer and asking for the login window", async () => {
    const account = await newAccount(service.cloud);
    const page = await openPanel(account);
    await click(page, '.cloud-account-head button[title="Cerrar sesión"]');
    expect(await afterSignOut(page)).toEqual(SIGNED_OUT);
    expect(await page.evaluate(() => (window as unknown as { questions: string[] }).questions)).toEqual([
      "¿Cerrar sesión?\n\nTus datos siguen guardados en tu cuenta. En este equipo se borrarán hasta que vuelvas a entrar.",
    ]);
    // The task went up before the session ended, so the account still holds it.
    const records = (await service.cloud.call("GET", `/test/records?email=${encodeURIComponent(account.email)}`)) as { items: { id: string }[] };
    expect(records.items.map((item) => item.id)).toContain("t-1");
  });

  it("keeps the session when the logout is not confirmed", async () => {
    const page = await openPanel(await newAccount(service.cloud), false);
    await click(page, '.cloud-account-head button[title="Cerrar sesión"]');
    expect(await cloudStatus(page)).toBe("synced");
    expect(await sent(page, "show_login")).toEqual([]);
    expect(JSON.parse((await stored(page, "quorvel.tasks"))!)).toHaveLength(1);
  });

  it("deletes the account once the confirmation and the password are right", async () => {
    const account = await newAccount(service.cloud);
    const page = await openPanel(account);
    await click(page, ".cloud-actions button", "Eliminar cuenta");
    await type(page, "Tu contraseña", "NoEsLaMia99");
    for (const [confirmation, disabled] of [["eliminr", true], ["  eliminar ", false]] as const) {
      await type(page, "Escribe", confirmation);
      expect(await submitDisabled(page)).toBe(disabled);
    }
    await page.screenshot(suite.artefact("cloud-account-delete.png"));
    await click(page, 'form button[type="submit"]');
    await page.waitFor(() => document.querySelector(".cloud-account form .mail-form-error") !== null, undefined, 20_000);
    expect(await cloudStatus(page)).toBe("synced");

    await type(page, "Tu contraseña", PASSWORD);
    await click(page, 'form button[type="submit"]');
    expect(await afterSignOut(page)).toEqual(SIGNED_OUT);
    await expect(service.cloud.call("POST", "/api/auth/login", { email: account.email, password: PASSWORD })).rejects.toThrow();
  });
});
