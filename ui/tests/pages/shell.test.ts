import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium, type BrowserContext, type Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { serveFolder } from "./staticServer";

const here = dirname(fileURLToPath(import.meta.url));
const uiDir = resolve(here, "../..");
const dist = resolve(process.env.QUORVEL_UI_DIST ?? join(uiDir, "dist"));
const artefacts = join(uiDir, "test-results");
const bridgeSource = readFileSync(join(here, "testBridge.js"), "utf8");

const CHROMIUM_FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

const REPLIES = { "plugin:notification_permission": "granted", open_url: null };

let server: Awaited<ReturnType<typeof serveFolder>>;
let context: BrowserContext;
let profile: string;
/** A page of the origin without a bridge, for reading and writing the shared local storage. */
let control: Page;

beforeAll(async () => {
  server = await serveFolder(dist);
  profile = mkdtempSync(join(tmpdir(), "quorvel-pages-"));
  // One persistent profile: like the six windows, every page shares one origin and local storage.
  context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport: { width: 880, height: 640 },
  });
  control = await context.newPage();
  await control.goto(`${server.origin}/`);
});

afterAll(async () => {
  await context?.close();
  await server?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

const opened: Page[] = [];

/** Opens the page as the window with that label would, with the test bridge as its host. */
async function openWindow(label: string, viewport = { width: 880, height: 640 }): Promise<Page> {
  const page = await context.newPage();
  opened.push(page);
  await page.setViewportSize(viewport);
  await page.addInitScript({
    content: `${bridgeSource}\ninstallTestBridge(${JSON.stringify({ label, replies: REPLIES })});`,
  });
  await page.goto(`${server.origin}/`);
  await page.waitForFunction(() => document.documentElement.dataset.theme !== undefined);
  return page;
}

/** Empties the local storage and stores the settings text, when one is given. */
async function storeSettings(text?: string): Promise<void> {
  await control.evaluate((value) => {
    localStorage.clear();
    if (value !== undefined) localStorage.setItem("quorvel.settings", value);
  }, text);
}

beforeEach(async () => {
  for (const page of opened.splice(0)) await page.close();
  await storeSettings(undefined);
});

const pageState = (page: Page) =>
  page.evaluate(() => ({
    window: document.body.getAttribute("data-window"),
    theme: document.documentElement.dataset.theme,
    shell: document.querySelector(".shell") !== null,
    zoom: getComputedStyle(document.body).getPropertyValue("--ui-zoom").trim(),
  }));

describe("the built page", () => {
  it("is index.html with scripts and a stylesheet under assets/, reached by relative paths", () => {
    const files = readdirSync(dist, { recursive: true, withFileTypes: true })
      .filter((entry) => entry.isFile())
      .map((entry) => join(entry.parentPath, entry.name).slice(dist.length + 1));
    expect(files.filter((file) => !/^assets\/[\w-]+\.(js|css)$/.test(file))).toEqual(["index.html"]);
    const html = readFileSync(join(dist, "index.html"), "utf8");
    const referenced = [...html.matchAll(/(?:src|href)="([^"]+)"/g)].map((match) => match[1]);
    expect(referenced.length).toBeGreaterThanOrEqual(2);
    for (const path of referenced) expect(path).toMatch(/^\.\/assets\//);
    expect(html).toMatch(/<body>\s*<div id="root"><\/div>\s*<\/body>/);
  });
});

describe("the window router", () => {
  it.each([
    ["main", null, true],
    ["widget", "widget", false],
    ["quickadd", "quickadd", false],
    ["alarm", "alarm", false],
    ["detail", "detail", false],
    ["login", "login", false],
    ["elsewhere", "elsewhere", true],
  ])("label %s: data-window %j, main view %s", async (label, attribute, mainView) => {
    const page = await openWindow(label);
    expect(await pageState(page)).toMatchObject({ window: attribute, theme: "light", shell: mainView });
    const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    expect(background).toBe(attribute === null ? "rgb(238, 240, 244)" : "rgba(0, 0, 0, 0)");
  });

  it("asks for the notification permission from the main window only", async () => {
    const main = await openWindow("main");
    const widget = await openWindow("widget");
    await main.waitForFunction(() => window.__bridgeLog.length > 0);
    expect(await main.evaluate(() => window.__bridgeLog)).toEqual([{ cmd: "plugin:notification_permission", args: {} }]);
    expect(await widget.evaluate(() => window.__bridgeLog)).toEqual([]);
    const scripts = await main.evaluate(() => performance.getEntriesByType("resource").map((r) => r.name));
    expect(scripts.some((name) => /\/assets\/notificationModule-[\w-]+\.js$/.test(name))).toBe(true);
  });
});

describe("the theme", () => {
  it.each([
    ["dark mode on", '{"darkMode":true}', "dark", "rgb(12, 14, 18)"],
    ["dark mode off", '{"darkMode":false}', "light", "rgb(238, 240, 244)"],
    ["dark mode stored as null", '{"darkMode":null}', "light", "rgb(238, 240, 244)"],
    ["unreadable settings", "{not json", "light", "rgb(238, 240, 244)"],
    ["no settings", undefined, "light", "rgb(238, 240, 244)"],
  ])("%s: every window takes the stored theme", async (_name, settings, theme, background) => {
    await storeSettings(settings);
    for (const label of ["main", "widget", "login"]) {
      const page = await openWindow(label);
      expect((await pageState(page)).theme).toBe(theme);
      if (label === "main") {
        expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe(background);
      }
    }
  });

  it("keeps a screenshot of each theme", async () => {
    mkdirSync(artefacts, { recursive: true });
    for (const darkMode of [false, true]) {
      await storeSettings(JSON.stringify({ darkMode }));
      const page = await openWindow("main");
      // A sample of the base controls on the shell, so the picture shows the palette at work.
      await page.evaluate(() => {
        document.querySelector(".shell")!.innerHTML = `
          <div style="padding: 24px; display: grid; gap: 12px; justify-items: start">
            <h1>Martes, 14 de mayo</h1>
            <h2>Tareas de hoy</h2>
            <p style="color: var(--muted); margin: 0">Texto secundario</p>
            <div style="background: var(--panel); border: 1px solid var(--line); border-radius: var(--r-lg);
                        box-shadow: var(--shadow-sm); padding: 16px; width: 320px">Tarjeta</div>
            <button style="padding: 8px 14px">Botón</button>
            <span style="background: var(--primary-soft); color: var(--primary); padding: 4px 10px;
                         border-radius: var(--r-sm)">Seleccionado</span>
          </div>`;
      });
      await page.screenshot({ path: join(artefacts, `shell-${darkMode ? "dark" : "light"}.png`) });
    }
  });
});

describe("the main window's zoom", () => {
  it.each([
    ["main", 880, 640, "1"],
    ["main", 1700, 860, "1.1"],
    ["main", 1699, 2000, "1"],
    ["main", 2000, 1049, "1.1"],
    ["main", 2000, 1050, "1.22"],
    ["main", 2400, 1300, "1.34"],
    ["widget", 2400, 1300, "1"],
    ["elsewhere", 2400, 1300, "1"],
  ])("%s at %d × %d zooms %s", async (label, width, height, zoom) => {
    const page = await openWindow(label, { width, height });
    expect((await pageState(page)).zoom).toBe(zoom);
    if (label === "main") {
      const shell = await page.evaluate(() => {
        const element = document.querySelector(".shell") as HTMLElement;
        return { zoom: getComputedStyle(element).zoom, height: element.getBoundingClientRect().height };
      });
      expect(shell.zoom).toBe(zoom);
      expect(Math.abs(shell.height - height)).toBeLessThan(1);
    }
  });
});

describe("events between windows", () => {
  it("reach every page, the sender too", async () => {
    const sender = await openWindow("main");
    await openWindow("elsewhere");
    const widget = await openWindow("widget");
    const loads = () => control.evaluate(() => [localStorage.getItem("test.loads.main"), localStorage.getItem("test.loads.elsewhere")]);
    expect(await loads()).toEqual(["1", "1"]);
    const received = widget.evaluate(
      () =>
        new Promise((resolve) => {
          const previous = window.__quorvelReceive;
          window.__quorvelReceive = (name, payload) => {
            previous?.(name, payload);
            resolve([name, payload]);
          };
        }),
    );
    // The main view reloads its page on a sign-in; the sender's own main view hears it too.
    await sender.evaluate(() =>
      window.webkit!.messageHandlers!.quorvel!.postMessage({ cmd: "plugin:emit", args: { event: "auth:signed-in", payload: null } }),
    );
    expect(await received).toEqual(["auth:signed-in", null]);
    await expect.poll(loads).toEqual(["2", "2"]);
  });
});

describe("page behaviour", () => {
  it("draws no scroll bar, yet scrolls", async () => {
    const page = await openWindow("main");
    const box = await page.evaluate(() => {
      const element = document.createElement("div");
      element.style.cssText = "overflow: scroll; width: 200px; height: 100px; scrollbar-width: thin";
      element.innerHTML = '<div style="height: 1000px; width: 1000px"></div>';
      document.body.append(element);
      element.scrollTop = 300;
      return { bar: element.offsetWidth - element.clientWidth, scrolled: element.scrollTop };
    });
    expect(box).toEqual({ bar: 0, scrolled: 300 });
  });

  it("moves the window from drag regions only", async () => {
    const page = await openWindow("widget");
    await page.evaluate(() => {
      document.body.insertAdjacentHTML(
        "beforeend",
        `<header data-drag-region style="position:fixed;top:0;left:0;width:300px;height:40px">
           <span id="title" data-drag-region>Hoy</span>
           <span id="plain">sin atributo</span>
           <button id="button" data-drag-region>x</button>
           <span id="role" role="button" data-drag-region>y</span>
           <span id="off" data-drag-region="false">z</span>
         </header>`,
      );
    });
    const drags = () =>
      page.evaluate(() => window.__bridgeLog.filter((m) => m.cmd === "plugin:start_dragging").length);
    const cases: [string, number][] = [
      ["header", 1],
      ["#title", 1],
      ["#plain", 0],
      ["#button", 0],
      ["#role", 0],
      ["#off", 0],
    ];
    for (const [selector, expected] of cases) {
      const before = await drags();
      await page.dispatchEvent(selector, "mousedown", { button: 0 });
      expect([selector, (await drags()) - before]).toEqual([selector, expected]);
    }
    // The host tells a double press from a drag by the press itself, so the second press asks too.
    const before = await drags();
    await page.dispatchEvent("#title", "mousedown", { button: 0, detail: 1 });
    await page.dispatchEvent("#title", "mousedown", { button: 0, detail: 2 });
    expect(await drags()).toBe(before + 2);
    await page.dispatchEvent("#title", "mousedown", { button: 2 });
    expect(await drags()).toBe(before + 2);
  });
});
