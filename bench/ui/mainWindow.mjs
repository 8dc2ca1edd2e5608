// The main window's script time in Chromium with 500 and with 5,000 stored items (plain tasks,
// ranges, recurring tasks and meetings): opening it, switching week → month → day, and moving an
// item to another day. Goals: every step under 16 ms at 500 items and under 100 ms at 5,000. The
// peer is the same window with a tenth of the items, measured in the same run: the growth from 500
// to 5,000 is printed beside the figures.
// Usage: node bench/ui/mainWindow.mjs [path/to/ui/dist]   (make bench-ui builds and runs it)
import { mkdtempSync, rmSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { extname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));
const uiDir = resolve(here, "../../ui");
const require = createRequire(join(uiDir, "package.json"));
const { chromium } = require("playwright-core");
const dist = resolve(process.argv[2] ?? join(uiDir, "dist"));

const RUNS = 5;

function dayText(date) {
  return `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, "0")}-${String(date.getDate()).padStart(2, "0")}`;
}

function items(count) {
  const now = new Date();
  const list = [];
  for (let i = 0; i < count; i++) {
    // A year of items around today; past ones are done, but for one in fifty left overdue.
    const offset = -180 + (i % 365);
    const due = dayText(new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset));
    const status = offset < 0 && i % 50 !== 0 ? "completed" : "pending";
    const base = { id: `t${i}`, kind: "task", title: `Tarea ${i}`, notes: "", category: ["Empresa", "Estudios", "Personal"][i % 3], dueAt: due, recurrence: { freq: "none", interval: 1, weekdays: [], end: "never" }, repeatEvery: 0, status, completedDates: [], createdAt: "2024-01-01T00:00:00.000Z" };
    if (i % 20 === 0) list.push({ ...base, kind: "meeting", dueAt: `${due}T${String(8 + (i % 9)).padStart(2, "0")}:30`, link: "" });
    else if (i % 10 === 1) list.push({ ...base, recurrence: { freq: ["daily", "weekly", "monthly"][i % 3], interval: 1, weekdays: [1, 3], end: "never" } });
    else if (i % 7 === 2) list.push({ ...base, startAt: dayText(new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset - 5)) });
    else list.push(base);
  }
  return list;
}

const SESSION = JSON.stringify({ server: "http://127.0.0.1:1", user: { id: "u", email: "b@example.com", displayName: "B" }, deviceId: "d", cursor: 0, snapshot: {} });
const BRIDGE = `window.__QUORVEL_LABEL__ = "main";
window.webkit = { messageHandlers: { quorvel: { postMessage: (m) => m.cmd === "plugin:notification_permission" ? Promise.resolve("granted") : Promise.resolve(null) } } };
window.__opened = new Promise((resolve) => {
  new MutationObserver((_, observer) => {
    if (document.querySelector(".week-view")) { observer.disconnect(); resolve(performance.now()); }
  }).observe(document, { childList: true, subtree: true });
});`;

// One step inside the page: the work it starts, until the page's script has run to its end.
async function step(page, action) {
  return page.evaluate(async (source) => {
    const start = performance.now();
    (0, eval)(source)();
    await new Promise((resolve) => setTimeout(resolve, 0));
    return performance.now() - start;
  }, action);
}

const click = (selector) => `() => document.querySelector(${JSON.stringify(selector)}).click()`;
const MOVE = `() => {
  const from = document.querySelector(".mini-task[draggable=true]");
  const cells = document.querySelectorAll(".week-col");
  const to = cells[(([...cells].findIndex((c) => c.contains(from)) + 1) % cells.length)];
  const data = new DataTransfer();
  from.dispatchEvent(new DragEvent("dragstart", { bubbles: true, dataTransfer: data }));
  to.dispatchEvent(new DragEvent("dragover", { bubbles: true, cancelable: true, dataTransfer: data }));
  to.dispatchEvent(new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: data }));
  from.dispatchEvent(new DragEvent("dragend", { bubbles: true, dataTransfer: data }));
}`;

async function measure(context, origin, count) {
  const stored = JSON.stringify(items(count));
  const figures = { open: [], "week → month": [], "month → day": [], "move to a day": [] };
  for (let run = 0; run < RUNS; run++) {
    const page = await context.newPage();
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.addInitScript({ content: BRIDGE });
    await page.goto(`${origin}/`);
    await page.evaluate(([tasks, session]) => {
      localStorage.clear();
      localStorage.setItem("quorvel.tasks", tasks);
      localStorage.setItem("quorvel.cloud", session);
    }, [stored, SESSION]);
    await page.reload();
    figures.open.push(await page.evaluate(() => window.__opened));
    figures["move to a day"].push(await step(page, MOVE));
    figures["week → month"].push(await step(page, click(".view-switch button:nth-child(1)")));
    figures["month → day"].push(await step(page, click(".view-switch button:nth-child(3)")));
    await page.close();
  }
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  return Object.fromEntries(Object.entries(figures).map(([name, values]) => [name, median(values)]));
}

/** The built page on loopback, at a port the system picks. */
async function serve(root) {
  const types = { ".js": "text/javascript", ".css": "text/css", ".html": "text/html" };
  const http = createServer(async (request, response) => {
    const path = new URL(request.url ?? "/", "http://127.0.0.1").pathname;
    const file = resolve(root, `.${path === "/" ? "/index.html" : path}`);
    if (!file.startsWith(root)) return response.writeHead(403).end();
    try {
      const body = await readFile(file);
      response.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((done) => http.listen(0, "127.0.0.1", done));
  return { origin: `http://127.0.0.1:${http.address().port}`, close: () => new Promise((done) => http.close(done)) };
}

const server = await serve(dist);
const profile = mkdtempSync(join(tmpdir(), "quorvel-bench-"));
const context = await chromium.launchPersistentContext(profile, { executablePath: "/usr/bin/chromium", headless: true, args: ["--headless", "--no-sandbox", "--disable-gpu"] });
try {
  const small = await measure(context, server.origin, 500);
  const large = await measure(context, server.origin, 5_000);
  console.log("main window, script time (median of %d runs), Chromium", RUNS);
  console.log("step              500 items   5,000 items   growth   goal");
  for (const name of Object.keys(small)) {
    const ok = small[name] < 16 && large[name] < 100 ? "met" : "missed";
    console.log(`${name.padEnd(16)} ${small[name].toFixed(1).padStart(8)} ms ${large[name].toFixed(1).padStart(10)} ms ${(large[name] / small[name]).toFixed(1).padStart(7)}×   ${ok}`);
  }
} finally {
  await context.close();
  await server.close();
  rmSync(profile, { recursive: true, force: true });
}
