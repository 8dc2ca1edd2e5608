// What the front end's benchmarks share: the built page served on loopback, the engines (Chromium
// and WebKitGTK), the load average, and stored items of a mixed kind (plain tasks, ranges,
// recurring tasks and meetings) around today.
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { createServer as createNetServer } from "node:net";
import { loadavg, tmpdir } from "node:os";
import { extname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));
export const uiDir = resolve(here, "../../ui");
const require = createRequire(join(uiDir, "package.json"));
export const { chromium } = require("playwright-core");

export const CHROMIUM = { executablePath: "/usr/bin/chromium", headless: true, args: ["--headless", "--no-sandbox", "--disable-gpu"] };

export function dayText(date) {
  return `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, "0")}-${String(date.getDate()).padStart(2, "0")}`;
}

/** `count` stored items with ids that begin with `prefix`: a year of them around today. */
export function items(count, prefix = "t") {
  const now = new Date();
  const list = [];
  for (let i = 0; i < count; i++) {
    // Past ones are done, but for one in fifty left overdue.
    const offset = -180 + (i % 365);
    const due = dayText(new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset));
    const status = offset < 0 && i % 50 !== 0 ? "completed" : "pending";
    const base = { id: `${prefix}${i}`, kind: "task", title: `Tarea ${i}`, notes: "", category: ["Empresa", "Estudios", "Personal"][i % 3], dueAt: due, recurrence: { freq: "none", interval: 1, weekdays: [], end: "never" }, repeatEvery: 0, status, completedDates: [], createdAt: "2024-01-01T00:00:00.000Z" };
    if (i % 20 === 0) list.push({ ...base, kind: "meeting", dueAt: `${due}T${String(8 + (i % 9)).padStart(2, "0")}:30`, link: "" });
    else if (i % 10 === 1) list.push({ ...base, recurrence: { freq: ["daily", "weekly", "monthly"][i % 3], interval: 1, weekdays: [1, 3], end: "never" } });
    else if (i % 7 === 2) list.push({ ...base, startAt: dayText(new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset - 5)) });
    else list.push(base);
  }
  return list;
}

/**
 * The built page on loopback, at a port the system picks. With `head`, the page's head starts with
 * that script, before the page's own.
 */
export async function serve(root, head) {
  const types = { ".js": "text/javascript", ".css": "text/css", ".html": "text/html" };
  const http = createServer(async (request, response) => {
    const path = new URL(request.url ?? "/", "http://127.0.0.1").pathname;
    if (head !== undefined && path === "/__bench/head.js") return response.writeHead(200, { "content-type": types[".js"] }).end(head);
    // A page of the origin without the front end, for setting its local storage first.
    if (path === "/__bench/blank") return response.writeHead(200, { "content-type": types[".html"] }).end("<!doctype html><title>-</title>");
    const file = resolve(root, `.${path === "/" ? "/index.html" : path}`);
    if (!file.startsWith(root)) return response.writeHead(403).end();
    try {
      let body = await readFile(file);
      if (head !== undefined && path === "/") body = body.toString("utf8").replace("<head>", '<head><script src="/__bench/head.js"></script>');
      response.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((done) => http.listen(0, "127.0.0.1", done));
  return { origin: `http://127.0.0.1:${http.address().port}`, close: () => new Promise((done) => http.close(done)) };
}

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** The load averages of the machine (1, 5 and 15 minutes), as the benches print them beside their figures. */
export function loadText() {
  return loadavg().map((value) => value.toFixed(2)).join(" ");
}

// The engines a bench measures in: Chromium through Playwright, and WebKitGTK (the engine the app
// ships) through WebKitWebDriver driving MiniBrowser, started as the page suite starts them. A page
// of either engine runs functions given as source text: `evaluate(source, arg)` calls the function
// `source` with the JSON argument inside the page and answers what it answers (or resolves to).

const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

/** Whether WebKitGTK can be measured here: its driver and MiniBrowser are installed and a display is set. */
export function webkitAvailable() {
  return Boolean(process.env.DISPLAY) && existsSync(MINIBROWSER) && spawnSync("WebKitWebDriver", ["--help"]).status === 0;
}

export async function startChromium() {
  const profile = mkdtempSync(join(tmpdir(), "quorvel-bench-"));
  const context = await chromium.launchPersistentContext(profile, CHROMIUM);
  return {
    name: "Chromium",
    async open(url, viewport) {
      const page = await context.newPage();
      await page.setViewportSize(viewport);
      await page.goto(url);
      return {
        goto: (next) => page.goto(next).then(() => {}),
        evaluate: (source, arg) => page.evaluate(([text, value]) => (0, eval)(`(${text})`)(value), [source, arg ?? null]),
        close: () => page.close(),
      };
    },
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

function freePort() {
  return new Promise((done, fail) => {
    const server = createNetServer();
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

async function until(check, timeoutMs, what) {
  const deadline = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((done) => setTimeout(done, 25));
  }
}

const RUN_IN_PAGE = `
const [source, arg, done] = arguments;
Promise.resolve()
  .then(() => (0, eval)("(" + source + ")")(arg))
  .then((value) => done({ value: value === undefined ? null : value }),
        (error) => done({ error: String(error && error.stack || error) }));
`;

export async function startWebKit() {
  const { Builder } = require("selenium-webdriver");
  let driver;
  let url;
  // The driver takes a port number, not 0: probe a free one, and try another if it was taken meanwhile.
  for (let attempt = 0; ; attempt++) {
    const port = await freePort();
    driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], { stdio: "ignore" });
    url = `http://127.0.0.1:${port}`;
    const exited = new Promise((done) => driver.once("exit", () => done(false)));
    const ready = until(async () => (await fetch(`${url}/status`).catch(() => null))?.ok === true, 15_000, "WebKitWebDriver").then(() => true, () => false);
    if (await Promise.race([ready, exited])) break;
    driver.kill();
    if (attempt >= 4) throw new Error("WebKitWebDriver did not start");
  }
  const session = await new Builder()
    .usingServer(url)
    .withCapabilities({ browserName: "MiniBrowser", "webkitgtk:browserOptions": { binary: MINIBROWSER, args: ["--automation"] } })
    .build();
  await session.manage().setTimeouts({ script: 120_000, pageLoad: 120_000 });
  const evaluate = async (source, arg) => {
    const answer = await session.executeAsyncScript(RUN_IN_PAGE, source, arg ?? null);
    if (answer.error !== undefined) throw new Error(answer.error);
    return answer.value;
  };
  const inner = () => evaluate("() => ({ width: innerWidth, height: innerHeight })");
  return {
    name: "WebKitGTK",
    // One page at a time, in the session's window: MiniBrowser's toolbar takes part of the window,
    // so the window is sized until the viewport is right.
    async open(address, viewport) {
      await session.get(address);
      for (let attempt = 0; attempt < 5; attempt++) {
        const now = await inner();
        if (now.width === viewport.width && now.height === viewport.height) break;
        const rect = await session.manage().window().getRect();
        await session.manage().window().setRect({ width: rect.width + viewport.width - now.width, height: rect.height + viewport.height - now.height });
        await until(async () => JSON.stringify(await inner()) !== JSON.stringify(now), 5_000, "the window to take its size").catch(() => {});
      }
      return { goto: (next) => session.get(next), evaluate, close: () => session.get("about:blank") };
    },
    async close() {
      await session.quit().catch(() => {});
      driver.kill();
    },
  };
}
