// The main window's script time with 500 and with 5,000 stored items (plain tasks, ranges,
// recurring tasks and meetings): opening it, switching week → month → day, and moving an item to
// another day, in Chromium and in WebKitGTK (the engine the app ships; measured when a display is
// set, as `make bench-ui` runs it). Goals, in both engines: at 500 items every step under one frame
// (16 ms) and open under 60 ms; at 5,000 items every step under 50 ms and open under 150 ms. The
// peer is the same window with a tenth of the items, measured in the same run: the growth from 500
// to 5,000 is printed beside the figures, with the load average.
// Usage: node bench/ui/mainWindow.mjs [path/to/ui/dist]   (make bench-ui builds and runs it)
import { join, resolve } from "node:path";
import { items, loadText, median, serve, startChromium, startWebKit, uiDir, webkitAvailable } from "./benchPage.mjs";

const dist = resolve(process.argv[2] ?? join(uiDir, "dist"));

const RUNS = 5;
const VIEWPORT = { width: 1280, height: 800 };
const GOALS = {
  500: { open: 60, step: 16 },
  5000: { open: 150, step: 50 },
};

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
const step = (action) => `async () => {
  const start = performance.now();
  (${action})();
  await new Promise((resolve) => setTimeout(resolve, 0));
  return performance.now() - start;
}`;

// What the window does once it has drawn (the stores written back, the reminders handed over) is
// left to end before the steps, as it would before a person's first click.
const SETTLED = `() => new Promise((resolve) => {
  const idle = window.requestIdleCallback ?? ((work) => setTimeout(work, 50));
  idle(() => setTimeout(resolve, 0), { timeout: 5000 });
})`;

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

const STORE = `([tasks, session]) => {
  localStorage.clear();
  localStorage.setItem("quorvel.tasks", tasks);
  localStorage.setItem("quorvel.cloud", session);
}`;

async function measure(engine, origin, count) {
  const stored = JSON.stringify(items(count));
  const figures = { open: [], "move to a day": [], "week → month": [], "month → day": [] };
  for (let run = 0; run < RUNS; run++) {
    const page = await engine.open(`${origin}/__bench/blank`, VIEWPORT);
    await page.evaluate(STORE, [stored, SESSION]);
    await page.goto(`${origin}/`);
    figures.open.push(await page.evaluate("() => window.__opened"));
    await page.evaluate(SETTLED);
    figures["move to a day"].push(await page.evaluate(step(MOVE)));
    figures["week → month"].push(await page.evaluate(step(click(".view-switch button:nth-child(1)"))));
    figures["month → day"].push(await page.evaluate(step(click(".view-switch button:nth-child(3)"))));
    await page.close();
  }
  return Object.fromEntries(Object.entries(figures).map(([name, values]) => [name, median(values)]));
}

function report(engine, small, large) {
  console.log("main window, script time (median of %d runs), %s", RUNS, engine);
  console.log("step              500 items (goal)       5,000 items (goal)      growth");
  const cell = (value, goal) => `${value.toFixed(1).padStart(8)} ms (${String(goal).padStart(3)}) ${value < goal ? "met   " : "missed"}`;
  for (const name of Object.keys(small)) {
    const goal = (count) => (name === "open" ? GOALS[count].open : GOALS[count].step);
    console.log(`${name.padEnd(16)} ${cell(small[name], goal(500))}   ${cell(large[name], goal(5000))}  ${(large[name] / small[name]).toFixed(1).padStart(6)}×`);
  }
}

const server = await serve(dist, BRIDGE);
try {
  const engines = [startChromium];
  if (webkitAvailable()) engines.push(startWebKit);
  else console.log("WebKitGTK: not measured (it needs a display, WebKitWebDriver and MiniBrowser)");
  for (const start of engines) {
    const engine = await start();
    try {
      const before = loadText();
      const small = await measure(engine, server.origin, 500);
      const large = await measure(engine, server.origin, 5_000);
      report(engine.name, small, large);
      console.log(`load average ${before} before, ${loadText()} after`);
    } finally {
      await engine.close();
    }
  }
} finally {
  await server.close();
}
