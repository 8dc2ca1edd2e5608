import { describe, expect, it } from "vitest";
import { localCloudForFile } from "./cloudService";
import type { PageHandle } from "./support/engines";
import { pageSuite } from "./support/pageSuite";

// The login window signing in to the local cloud service: a new account activated with its code,
// a wrong password, too many tries, a forgotten password, the server switch, "login:show" messages,
// the window's size and the legal links. Every test types the local service into the server switch,
// as a person trying the app does.

const suite = pageSuite();
const REPLIES = { "plugin:set_size": null, hide_login: null };
const PASSWORD = "Secreta123x";

const service = localCloudForFile("quorvel-login-");
let accounts = 0;

const newEmail = () => `persona${++accounts}@example.com`;

/** Creates and activates an account through the service itself. */
async function activeAccount(email: string): Promise<void> {
  await service.cloud.call("POST", "/api/auth/register", { email, password: PASSWORD, displayName: "", acceptedTerms: "2026-10-01" });
  await service.cloud.call("POST", "/api/auth/verify-email", { email, code: await service.cloud.code(email, "activation") });
}

/** The login window, once its form is drawn. */
async function openLogin(): Promise<PageHandle> {
  const page = await suite.openWindow("login", { replies: REPLIES });
  await page.waitFor(() => document.querySelector(".auth-card") !== null);
  return page;
}

/** Types a text into the field of that caption, one character at a time, as a person does. */
const type = (page: PageHandle, caption: string, text: string, replace = true) =>
  page.evaluate(
    ([caption, text, replace]) => {
      const label = [...document.querySelectorAll("label")].find((l) => l.firstChild?.textContent?.trim() === caption);
      const field = label?.querySelector("input");
      if (!field) throw new Error(`no field ${caption}`);
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
      if (replace) {
        set.call(field, "");
        field.dispatchEvent(new Event("input", { bubbles: true }));
      }
      for (const character of text) {
        set.call(field, field.value + character);
        field.dispatchEvent(new Event("input", { bubbles: true }));
      }
    },
    [caption, text, replace] as const,
  );

/** Clicks the first element of the selector whose text is the one given (any, when none). */
const click = (page: PageHandle, selector: string, text: string | null = null) =>
  page.evaluate(
    ([selector, text]) => {
      const element = [...document.querySelectorAll<HTMLElement>(selector)].find((e) => text === null || e.textContent?.trim() === text);
      if (!element) throw new Error(`nothing to click: ${selector} ${text}`);
      element.click();
    },
    [selector, text] as const,
  );

const textOf = (page: PageHandle, selector: string) =>
  page.evaluate((selector) => document.querySelector(selector)?.textContent ?? null, selector);
const fieldValue = (page: PageHandle, caption: string) =>
  page.evaluate(
    (caption) =>
      [...document.querySelectorAll("label")].find((l) => l.firstChild?.textContent?.trim() === caption)?.querySelector("input")?.value ??
      null,
    caption,
  );
const submitDisabled = (page: PageHandle) =>
  page.evaluate(() => (document.querySelector(".auth-submit") as HTMLButtonElement).disabled);
const commands = (page: PageHandle) => page.evaluate(() => window.__bridgeLog.map((m) => m.cmd));
const stored = (page: PageHandle, key: string) => page.evaluate((key) => localStorage.getItem(key), key);
const waitForText = (page: PageHandle, selector: string, text: string) =>
  page.waitFor(([selector, text]) => document.querySelector(selector)?.textContent === text, [selector, text] as const, 15_000);

/** Opens the server switch and types the local service into it. */
async function useLocalServer(page: PageHandle): Promise<void> {
  await click(page, ".auth-footer button");
  await type(page, "Servidor", service.cloud.origin);
}

async function expectSignedIn(page: PageHandle, email: string): Promise<void> {
  await page.waitFor(() => window.__bridgeLog.some((m) => m.cmd === "hide_login"), undefined, 15_000);
  const log = await commands(page);
  expect(log.indexOf("plugin:emit")).toBeLessThan(log.indexOf("hide_login"));
  const state = JSON.parse((await stored(page, "quorvel.cloud"))!);
  expect(state).toMatchObject({ server: service.cloud.origin, user: { email }, cursor: 0, snapshot: {} });
  expect(await stored(page, "quorvel.data-owner")).toBe(state.user.id);
  // The refresh token is in the credential store only.
  const token = await stored(page, "test.secret.refresh-token");
  expect(token).toBeTruthy();
  expect(JSON.stringify(state)).not.toContain(token);
}

describe("the login window", () => {
  it("puts the focus in the first field to type of every mode", async () => {
    const page = await openLogin();
    const focused = () =>
      page.evaluate(() => {
        const field = document.activeElement;
        return field instanceof HTMLInputElement ? (field.closest("label")?.firstChild?.textContent?.trim() ?? "?") : null;
      });
    await page.waitFor(() => document.activeElement instanceof HTMLInputElement);
    expect(await focused()).toBe("Correo");
    for (const [selector, text, title] of [
      [".auth-tabs button", "Crear cuenta", "Crea tu cuenta"],
      [".auth-tabs button", "Iniciar sesión", "Bienvenido de nuevo"],
      [".auth-link", "¿Olvidaste tu contraseña?", "¿Olvidaste tu contraseña?"],
      [".auth-back", null, "Bienvenido de nuevo"],
    ] as const) {
      await click(page, selector, text);
      await waitForText(page, ".auth-title", title);
      await page.waitFor(() => document.activeElement instanceof HTMLInputElement);
      expect(await focused(), title).toBe("Correo");
    }
  });

  it("creates an account, activates it with the mailed code and signs in", async () => {
    const email = newEmail();
    const page = await openLogin();
    await page.screenshot(suite.artefact("login-sign-in.png"));
    await click(page, ".auth-tabs button", "Crear cuenta");
    await waitForText(page, ".auth-title", "Crea tu cuenta");
    await useLocalServer(page);
    await type(page, "Nombre", "  Ana Pérez ");
    await type(page, "Correo", ` ${email} `);
    await type(page, "Contraseña", PASSWORD);
    expect(await submitDisabled(page)).toBe(true);
    await click(page, ".auth-terms input");
    await page.waitFor(() => !(document.querySelector(".auth-submit") as HTMLButtonElement).disabled);
    await page.screenshot(suite.artefact("login-register.png"));
    await click(page, ".auth-submit");

    await waitForText(page, ".auth-title", "Activa tu cuenta");
    expect(await textOf(page, ".auth-notice")).toBe(` Te enviamos un código de 6 dígitos a ${email}.`);
    await type(page, "Código", "12 ab 3");
    expect(await fieldValue(page, "Código")).toBe("123");
    expect(await submitDisabled(page)).toBe(true);
    await page.screenshot(suite.artefact("login-verify.png"));
    await type(page, "Código", await service.cloud.code(email, "activation"));
    await click(page, ".auth-submit");
    await expectSignedIn(page, email);
    expect(JSON.parse((await stored(page, "quorvel.cloud"))!).user.displayName).toBe("Ana Pérez");
  });

  it("shows the server's text for a wrong password and stores nothing", async () => {
    const email = newEmail();
    await activeAccount(email);
    const page = await openLogin();
    await useLocalServer(page);
    await type(page, "Correo", email);
    await type(page, "Contraseña", "Equivocada123");
    await click(page, ".auth-submit");
    await waitForText(page, ".auth-error", " Correo o contraseña incorrectos.");
    expect(await fieldValue(page, "Correo")).toBe(email);
    expect(await stored(page, "test.secret.refresh-token")).toBeNull();
    expect(await stored(page, "quorvel.data-owner")).toBeNull();
    expect(await commands(page)).not.toContain("hide_login");
  });

  it("says to wait after too many tries", async () => {
    const email = newEmail();
    await activeAccount(email);
    await service.cloud.call("POST", "/test/config", { loginAttempts: 2 });
    try {
      const page = await openLogin();
      await useLocalServer(page);
      await type(page, "Correo", email);
      await type(page, "Contraseña", "Equivocada123");
      for (const text of [" Correo o contraseña incorrectos.", " Correo o contraseña incorrectos.", " Demasiados intentos. Espera un minuto."]) {
        // The form draws a new error line for each answer: mark the one shown before.
        await page.evaluate(() => document.querySelector(".auth-error")?.setAttribute("data-seen", ""));
        await click(page, ".auth-submit");
        await page.waitFor(() => document.querySelector(".auth-error:not([data-seen])") !== null, undefined, 15_000);
        expect(await textOf(page, ".auth-error")).toBe(text);
      }
    } finally {
      await service.cloud.call("POST", "/test/config", { loginAttempts: 5 });
    }
  });

  it("resets a forgotten password with the mailed code and signs in with the new one", async () => {
    const email = newEmail();
    await activeAccount(email);
    const page = await openLogin();
    await useLocalServer(page);
    await type(page, "Correo", email);
    await click(page, ".auth-link", "¿Olvidaste tu contraseña?");
    await waitForText(page, ".auth-title", "¿Olvidaste tu contraseña?");
    await click(page, ".auth-submit");
    await waitForText(page, ".auth-title", "Nueva contraseña");
    expect(await textOf(page, ".auth-notice")).toBe(
      ` Si ${email} tiene una cuenta, te llegó un código para crear una contraseña nueva.`,
    );
    await type(page, "Código", await service.cloud.code(email, "reset"));
    await type(page, "Contraseña nueva", "NuevaClave456");
    await click(page, ".auth-submit");
    await expectSignedIn(page, email);
  });

  it("refuses a plain-http server that is not this computer, and uses a typed one without its blanks", async () => {
    const email = newEmail();
    await activeAccount(email);
    const page = await openLogin();
    expect(await textOf(page, ".auth-footer button")).toBe("Servidor: sync.quorvel.app:8443");
    await click(page, ".auth-footer button");
    await type(page, "Servidor", "http://sync.example.com");
    await type(page, "Correo", email);
    await type(page, "Contraseña", PASSWORD);
    await click(page, ".auth-submit");
    await page.waitFor(() => document.querySelector(".auth-error")?.textContent?.includes("https://"), undefined, 15_000);
    await type(page, "Servidor", `  ${service.cloud.origin}  `);
    await click(page, ".auth-submit");
    await expectSignedIn(page, email);
  });

  it("shows the message of each login:show as the form's error, anew each time", async () => {
    const page = await openLogin();
    await type(page, "Correo", "typed@example.com");
    const show = (message: string | null) =>
      page.evaluate((payload) => window.__quorvelReceive?.("login:show", payload), { message });
    await show("Tu sesión expiró. Inicia sesión de nuevo.");
    await waitForText(page, ".auth-error", " Tu sesión expiró. Inicia sesión de nuevo.");
    expect(await fieldValue(page, "Correo")).toBe("");
    await show(null);
    await page.waitFor(() => document.querySelector(".auth-error") === null);
  });

  it("sizes its window to the card, and opens the legal documents in the browser", async () => {
    const page = await openLogin();
    const lastSize = () =>
      page.evaluate(() => window.__bridgeLog.filter((m) => m.cmd === "plugin:set_size").at(-1)?.args as { width: number; height: number } | undefined);
    await page.waitFor(() => window.__bridgeLog.some((m) => m.cmd === "plugin:set_size"));
    const first = (await lastSize())!;
    expect(first.width).toBe(380);
    await click(page, ".auth-tabs button", "Crear cuenta");
    await page.waitFor(
      (height) => ((window.__bridgeLog.filter((m) => m.cmd === "plugin:set_size").at(-1)?.args as { height: number }).height ?? 0) > height,
      first.height,
    );
    await click(page, ".auth-tabs button", "Iniciar sesión");
    const address = await page.evaluate(() => location.href);
    await click(page, ".auth-legal a", "Privacidad");
    const opened = await page.evaluate(() => window.__bridgeLog.filter((m) => m.cmd === "open_url").map((m) => m.args));
    expect(opened).toEqual([{ url: "https://sync.quorvel.app:8443/privacidad" }]);
    expect(await page.evaluate(() => location.href)).toBe(address);
  });
});
