// The main window's script time in Chromium with 500 and with 5,000 stored items (plain tasks,
// ranges, recurring tasks and meetings): opening it, switching week → month → day, and moving an
// item to another day. Goals: every step under 16 ms at 500 items and under 100 ms at 5,000. The
// peer is the same window with a tenth of the items, measured in the same run: the growth from 500
// to 5,000 is printed beside the figures.
// Usage: node bench/ui/mainWindow.mjs [path/to/ui/dist]   (make bench-ui builds and runs it)
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { CHROMIUM, chromium, items, median, serve, uiDir } from "./benchPage.mjs";

const dist = resolve(process.argv[2] ?? join(uiDir, "dist"));

const RUNS = 5;

const SESSION = JSON.stringify({ server: "http://127.0.0.1:1", user: { id: "u", email: "b@example.com", displayName: "B" }, deviceId: "d", cursor: 0, snapshot: {} });
// A stored session needs its refresh token in the credential store, else it counts as expired and
// the window draws nothing; the server cannot be reached, so the window stays signed in, offline.
const BRIDGE = `window.__QUORVEL_LABEL__ = "main";
const REPLIES = { "plugin:notification_permission": "granted", cloud_secret_get: "refresh-bench" };
window.webkit = { messageHandlers: { quorvel: { postMessage: (m) => Promise.resolve(REPLIES[m.cmd] ?? null) } } };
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
  return Object.fromEntries(Object.entries(figures).map(([name, values]) => [name, median(values)]));
}

const server = await serve(dist);
const profile = mkdtempSync(join(tmpdir(), "quorvel-bench-"));
const context = await chromium.launchPersistentContext(profile, CHROMIUM);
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
