import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium, type BrowserContext, type Page } from "playwright-core";
import { Builder, Key, type WebDriver } from "selenium-webdriver";

// The two engines the page suite runs in: Chromium through Playwright, and WebKitGTK (the engine the
// app ships) through WebKitWebDriver driving MiniBrowser. A test sees only `Engine` and `PageHandle`,
// so one suite runs unchanged in both. Functions handed to `evaluate` run inside the page: they take
// one JSON argument and must not reach variables of the test file.

export type EngineName = "chromium" | "webkit";

export interface Viewport {
  width: number;
  height: number;
}

export interface PageHandle {
  evaluate<R, A = undefined>(fn: (arg: A) => R | Promise<R>, arg?: A): Promise<R>;
  /** Resolves once the function answers a truthy value; fails after the time-out. */
  waitFor<A = undefined>(fn: (arg: A) => unknown, arg?: A, timeoutMs?: number): Promise<void>;
  setViewport(viewport: Viewport): Promise<void>;
  /**
   * Presses the keys one after the other on what has the focus, as a person types them: single
   * characters, "Enter", "Tab", "Shift+Tab", "Escape", "Backspace", "ArrowRight". Keys of one call go to the
   * element focused when it starts.
   */
  press(keys: readonly string[]): Promise<void>;
  /** A PNG of the viewport. */
  screenshot(path: string): Promise<void>;
  close(): Promise<void>;
}

export interface Engine {
  name: EngineName;
  open(url: string, viewport: Viewport): Promise<PageHandle>;
  close(): Promise<void>;
}

export function engineName(): EngineName {
  return process.env.QUORVEL_PAGE_ENGINE === "webkit" ? "webkit" : "chromium";
}

export function startEngine(name: EngineName = engineName()): Promise<Engine> {
  return name === "webkit" ? startWebKit() : startChromium();
}

async function poll(check: () => Promise<unknown>, timeoutMs: number, what: string): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (await check()) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

async function withinBound<T>(work: Promise<T>, timeoutMs: number, what: string): Promise<T> {
  let timer: NodeJS.Timeout | undefined;
  const expired = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), timeoutMs);
  });
  try {
    return await Promise.race([work, expired]);
  } finally {
    clearTimeout(timer);
  }
}

// --- Chromium ---------------------------------------------------------------------------------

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

async function startChromium(): Promise<Engine> {
  const profile = mkdtempSync(join(tmpdir(), "quorvel-chromium-"));
  // One persistent profile: like the six windows, every page shares one origin and local storage.
  const context: BrowserContext = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_FLAGS,
  });
  const wrap = (page: Page): PageHandle => ({
    evaluate: (fn, arg) => page.evaluate(fn as never, arg) as never,
    waitFor: async (fn, arg, timeoutMs = 10_000) => {
      await page.waitForFunction(fn as never, arg, { timeout: timeoutMs, polling: 25 });
    },
    setViewport: (viewport) => page.setViewportSize(viewport),
    press: async (keys) => {
      for (const key of keys) await page.keyboard.press(key);
    },
    screenshot: async (path) => {
      await page.screenshot({ path });
    },
    close: () => page.close(),
  });
  return {
    name: "chromium",
    async open(url, viewport) {
      const page = await context.newPage();
      await page.setViewportSize(viewport);
      await page.goto(url);
      return wrap(page);
    },
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// --- WebKitGTK --------------------------------------------------------------------------------

const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      const port = typeof address === "object" && address ? address.port : 0;
      server.close(() => resolve(port));
    });
  });
}

/**
 * Whether the process itself listens on the port. A probed port can be taken by another process
 * before the driver binds it (another suite's driver, beside this one, answers /status just as well),
 * and the driver that could not bind it exits a moment later.
 */
function listensOn(pid: number, port: number): boolean {
  const portHex = `:${port.toString(16).toUpperCase().padStart(4, "0")}`;
  const listening = new Set<string>();
  for (const table of ["/proc/net/tcp", "/proc/net/tcp6"]) {
    let text = "";
    try {
      text = readFileSync(table, "utf8");
    } catch {
      continue;
    }
    for (const line of text.split("\n").slice(1)) {
      // sl, local address, remote address, state (0A: listening), ..., inode (the tenth field)
      const fields = line.trim().split(/\s+/);
      if (fields.length > 9 && fields[1]!.endsWith(portHex) && fields[3] === "0A") listening.add(`socket:[${fields[9]}]`);
    }
  }
  let descriptors: string[];
  try {
    descriptors = readdirSync(`/proc/${pid}/fd`);
  } catch {
    return false;
  }
  return descriptors.some((fd) => {
    try {
      return listening.has(readlinkSync(`/proc/${pid}/fd/${fd}`));
    } catch {
      return false;
    }
  });
}

async function startDriver(): Promise<{ url: string; process: ChildProcess }> {
  // The driver takes a port number, not 0: probe a free one, and try another if it was taken meanwhile.
  for (let attempt = 0; ; attempt++) {
    const port = await freePort();
    const child = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], { stdio: "ignore" });
    const exited = new Promise<boolean>((resolve) => child.once("exit", () => resolve(true)));
    const url = `http://127.0.0.1:${port}`;
    const ready = poll(
      async () => {
        try {
          // A process that took the port and answers no HTTP would hold the look past every bound.
          const answer = await fetch(`${url}/status`, { signal: AbortSignal.timeout(2_000) });
          return answer.ok && child.pid !== undefined && listensOn(child.pid, port);
        } catch {
          return false;
        }
      },
      15_000,
      "WebKitWebDriver",
    ).then(
      () => false,
      () => true,
    );
    if (!(await Promise.race([ready, exited]))) return { url, process: child };
    child.kill();
    if (attempt >= 4) throw new Error("WebKitWebDriver did not start");
  }
}

/** Runs WebDriver calls one at a time: the driver has one current window for all of them. */
class Serial {
  private tail: Promise<unknown> = Promise.resolve();
  run<T>(work: () => Promise<T>): Promise<T> {
    const next = this.tail.then(work, work);
    this.tail = next.catch(() => {});
    return next;
  }
}

const WEBDRIVER_KEYS: Record<string, string> = {
  Enter: Key.ENTER,
  Tab: Key.TAB,
  Escape: Key.ESCAPE,
  Backspace: Key.BACK_SPACE,
  ArrowRight: Key.ARROW_RIGHT,
};

const RUN_IN_PAGE = `
const [source, arg, done] = arguments;
Promise.resolve()
  .then(() => (0, eval)("(" + source + ")")(arg))
  .then((value) => done({ value: value === undefined ? null : value }),
        (error) => done({ error: String(error && error.stack || error) }));
`;

async function startWebKit(): Promise<Engine> {
  const driver = await startDriver();
  // The driver waits for MiniBrowser without a bound of its own: give the start one below the
  // suite's hook bound, so a browser that never comes up says so.
  let session: WebDriver;
  try {
    session = await withinBound(
      new Builder()
        .usingServer(driver.url)
        .withCapabilities({
          browserName: "MiniBrowser",
          "webkitgtk:browserOptions": { binary: MINIBROWSER, args: ["--automation"] },
        })
        .build(),
      120_000,
      "MiniBrowser to start for the WebDriver session",
    );
  } catch (error) {
    driver.process.kill();
    throw error;
  }
  // WebDriver waits up to 300 s for a load by default, beyond the hook and test bounds: a page that
  // never loads says so first.
  await session.manage().setTimeouts({ script: 30_000, pageLoad: 60_000 });
  const serial = new Serial();
  // The first window stays open for the session; pages come and go in windows of their own.
  const firstWindow = await session.getWindowHandle();
  let firstWindowFree = true;

  const inWindow = <T>(handle: string, work: () => Promise<T>) =>
    serial.run(async () => {
      await session.switchTo().window(handle);
      return work();
    });

  const evaluateIn = async <R>(handle: string, fn: unknown, arg: unknown): Promise<R> => {
    const answer = await inWindow(handle, () =>
      session.executeAsyncScript<{ value?: R; error?: string }>(RUN_IN_PAGE, String(fn), arg ?? null),
    );
    if (answer.error !== undefined) throw new Error(answer.error);
    return answer.value as R;
  };

  // MiniBrowser's toolbar takes part of the window: size the window until the viewport is right.
  const sizeViewport = async (handle: string, viewport: Viewport) => {
    for (let attempt = 0; attempt < 5; attempt++) {
      const inner = await evaluateIn<Viewport>(handle, () => ({ width: innerWidth, height: innerHeight }), null);
      if (inner.width === viewport.width && inner.height === viewport.height) return;
      await inWindow(handle, async () => {
        const rect = await session.manage().window().getRect();
        await session
          .manage()
          .window()
          .setRect({ width: rect.width + viewport.width - inner.width, height: rect.height + viewport.height - inner.height });
      });
      await poll(
        async () => {
          const now = await evaluateIn<Viewport>(handle, () => ({ width: innerWidth, height: innerHeight }), null);
          return now.width !== inner.width || now.height !== inner.height;
        },
        5_000,
        "the window to take its size",
      ).catch(() => {});
    }
    throw new Error(`could not size the viewport to ${viewport.width} × ${viewport.height}`);
  };

  const wrap = (handle: string): PageHandle => {
    // A page closed by its test is closed again by its suite at the end: the second time does nothing.
    let closed = false;
    return {
      evaluate: (fn, arg) => evaluateIn(handle, fn, arg),
      waitFor: (fn, arg, timeoutMs = 10_000) =>
        poll(() => evaluateIn(handle, fn, arg).catch(() => false), timeoutMs, String(fn)),
      setViewport: (viewport) => sizeViewport(handle, viewport),
      // One Element Send Keys on the focused element for all the keys: the actions' key events reach
      // no element while MiniBrowser's window lacks the X focus, as on a display without a window
      // manager, and each Send Keys starts again at the element's first part.
      press: (keys) =>
        inWindow(handle, async () => {
          const typed = keys.map((key) => {
            const [modifier, name] = key.includes("+") ? key.split("+") : [undefined, key];
            const code = WEBDRIVER_KEYS[name!] ?? name!;
            return modifier === "Shift" ? Key.chord(Key.SHIFT, code) : code;
          });
          await session.switchTo().activeElement().sendKeys(...typed);
        }),
      screenshot: async (path) => {
        const png = await inWindow(handle, () => session.takeScreenshot());
        writeFileSync(path, Buffer.from(png, "base64"));
      },
      close: async () => {
        if (closed) return;
        closed = true;
        await inWindow(handle, async () => {
          if (handle === firstWindow) {
            await session.get("about:blank");
            firstWindowFree = true;
          } else {
            await session.close();
            // Closing leaves the session on no window: the next new window is opened from the first.
            await session.switchTo().window(firstWindow);
          }
        });
      },
    };
  };

  return {
    name: "webkit",
    async open(url, viewport) {
      const handle = await serial.run(async () => {
        if (firstWindowFree) {
          firstWindowFree = false;
          return firstWindow;
        }
        await session.switchTo().newWindow("window");
        return session.getWindowHandle();
      });
      await sizeViewport(handle, viewport);
      await inWindow(handle, () => session.get(url));
      return wrap(handle);
    },
    async close() {
      await serial.run(() => session.quit()).catch(() => {});
      driver.process.kill();
    },
  };
}
