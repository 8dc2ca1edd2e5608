import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import type { PageHandle } from "./support/engines";
import { dist, pageSuite } from "./support/pageSuite";

const suite = pageSuite();

const pageState = (page: PageHandle) =>
  page.evaluate(() => ({
    window: document.body.getAttribute("data-window"),
    theme: document.documentElement.dataset.theme,
    shell: document.querySelector(".shell") !== null,
    zoom: getComputedStyle(document.body).getPropertyValue("--ui-zoom").trim(),
  }));

const LIGHT_BG = "rgb(238, 240, 244)";
const DARK_BG = "rgb(12, 14, 18)";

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
    const page = await suite.openWindow(label);
    expect(await pageState(page)).toMatchObject({ window: attribute, theme: "light", shell: mainView });
    const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    expect(background).toBe(attribute === null ? LIGHT_BG : "rgba(0, 0, 0, 0)");
  });

  it("asks for the notification permission from the main window only", async () => {
    const main = await suite.openWindow("main");
    const widget = await suite.openWindow("widget");
    await main.waitFor(() => window.__bridgeLog.some((m) => m.cmd === "plugin:notification_permission"));
    const asked = (page: PageHandle) =>
      page.evaluate(() => window.__bridgeLog.filter((m) => m.cmd === "plugin:notification_permission"));
    expect(await asked(main)).toEqual([{ cmd: "plugin:notification_permission", args: {} }]);
    expect(await asked(widget)).toEqual([]);
    const scripts = await main.evaluate(() => performance.getEntriesByType("resource").map((r) => r.name));
    expect(scripts.some((name) => /\/assets\/notificationModule-[\w-]+\.js$/.test(name))).toBe(true);
  });
});

describe("the theme", () => {
  it.each([
    ["dark mode on", '{"darkMode":true}', "dark", DARK_BG],
    ["dark mode off", '{"darkMode":false}', "light", LIGHT_BG],
    ["dark mode stored as null", '{"darkMode":null}', "light", LIGHT_BG],
    ["unreadable settings", "{not json", "light", LIGHT_BG],
    ["no settings", undefined, "light", LIGHT_BG],
  ])("%s: every window takes the stored theme", async (_name, settings, theme, background) => {
    await suite.resetStorage(settings === undefined ? {} : { "quorvel.settings": settings });
    for (const label of ["main", "widget", "login"]) {
      const page = await suite.openWindow(label);
      expect((await pageState(page)).theme).toBe(theme);
      if (label === "main") {
        expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe(background);
      }
    }
  });
  it("keeps a screenshot of each theme", async () => {
    for (const darkMode of [false, true]) {
      await suite.resetStorage({ "quorvel.settings": JSON.stringify({ darkMode }) });
      const page = await suite.openWindow("main");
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
      await page.screenshot(suite.artefact(`shell-${darkMode ? "dark" : "light"}.png`));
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
    const page = await suite.openWindow(label, { viewport: { width, height } });
    expect((await pageState(page)).zoom).toBe(zoom);
  });

  // Engines disagree on whether viewport units follow `zoom`; what counts is what a pointer meets.
  it.each([
    [1280, 800],
    [1700, 860],
    [2400, 1300],
  ])("at %d × %d the shell and a sheet backdrop fill the window to its corners", async (width, height) => {
    const page = await suite.openWindow("main", { viewport: { width, height } });
    const hits = await page.evaluate(() => {
      const shell = document.querySelector(".shell") as HTMLElement;
      const corners = [
        [1, 1],
        [innerWidth - 2, 1],
        [1, innerHeight - 2],
        [innerWidth - 2, innerHeight - 2],
      ] as const;
      const at = (test: (element: Element | null) => boolean) =>
        corners.map(([x, y]) => test(document.elementFromPoint(x, y)));
      const inShell = at((element) => element !== null && shell.contains(element));
      const backdrop = document.createElement("div");
      backdrop.className = "sheet-backdrop";
      shell.append(backdrop);
      const onBackdrop = at((element) => element === backdrop);
      backdrop.remove();
      return { inShell, onBackdrop };
    });
    expect(hits).toEqual({ inShell: [true, true, true, true], onBackdrop: [true, true, true, true] });
  });
});

describe("events between windows", () => {
  it("reach every page, the sender too", async () => {
    const sender = await suite.openWindow("main");
    await suite.openWindow("elsewhere");
    const widget = await suite.openWindow("widget");
    const loads = () =>
      suite.control.evaluate(() => [localStorage.getItem("test.loads.main"), localStorage.getItem("test.loads.elsewhere")]);
    expect(await loads()).toEqual(["1", "1"]);
    await widget.evaluate(() => {
      const previous = window.__quorvelReceive;
      (window as unknown as { received: unknown[] }).received = [];
      window.__quorvelReceive = (name, payload) => {
        previous?.(name, payload);
        (window as unknown as { received: unknown[] }).received.push([name, payload]);
      };
    });
    // The main view reloads its page on a sign-in; the sender's own main view hears it too.
    await sender.evaluate(() => {
      void window.webkit!.messageHandlers!.quorvel!.postMessage({
        cmd: "plugin:emit",
        args: { event: "auth:signed-in", payload: null },
      });
    });
    await widget.waitFor(() => (window as unknown as { received: unknown[] }).received.length > 0);
    expect(await widget.evaluate(() => (window as unknown as { received: unknown[] }).received)).toEqual([
      ["auth:signed-in", null],
    ]);
    await expect.poll(loads, { timeout: 10_000 }).toEqual(["2", "2"]);
  });
});

describe("page behaviour", () => {
  it("draws no scroll bar, yet scrolls", async () => {
    const page = await suite.openWindow("main");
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
    const page = await suite.openWindow("widget");
    const drags = await page.evaluate(() => {
      document.body.insertAdjacentHTML(
        "beforeend",
        `<header id="header" data-drag-region style="position:fixed;top:0;left:0;width:300px;height:40px">
           <span id="title" data-drag-region>Hoy</span>
           <span id="plain">sin atributo</span>
           <button id="button" data-drag-region>x</button>
           <span id="role" role="button" data-drag-region>y</span>
           <span id="off" data-drag-region="false">z</span>
         </header>`,
      );
      const count = () => window.__bridgeLog.filter((m) => m.cmd === "plugin:start_dragging").length;
      const press = (id: string, init: MouseEventInit) => {
        const before = count();
        document.getElementById(id)!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, ...init }));
        return count() - before;
      };
      return {
        targets: ["header", "title", "plain", "button", "role", "off"].map((id) => [id, press(id, { button: 0 })]),
        // The host tells a double press from a drag by the press itself, so the second press asks too.
        second: press("title", { button: 0, detail: 2 }),
        secondary: press("title", { button: 2 }),
      };
    });
    expect(drags).toEqual({
      targets: [
        ["header", 1],
        ["title", 1],
        ["plain", 0],
        ["button", 0],
        ["role", 0],
        ["off", 0],
      ],
      second: 1,
      secondary: 0,
    });
  });
});
