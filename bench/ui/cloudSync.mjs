// Cloud synchronisation of two computers of one account against the local cloud service, each the
// main window in a Chromium context of its own (its own local storage):
// - full sync: the second computer's first synchronisation, from its first pull request until its
//   cloud indicator says "synced", pulling the first one's tasks and pushing its own;
// - change across: a task made in the first computer's editor, until it is drawn in the second
//   one's calendar, which learns of it through the hub. Measured from the first computer's push
//   (the 800-ms debounce before it is the synchronisation's own rule) and from the editor's save.
// Goals with 5,000 tasks on each computer: full sync under 1 s, change across under 300 ms. The peer is
// the same run with 500 tasks on each, measured in the same run: the growth is printed beside it.
// Usage: node bench/ui/cloudSync.mjs [path/to/ui/dist]   (make bench-ui builds and runs it)
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { CHROMIUM, chromium, items, median, serve, uiDir } from "./benchPage.mjs";

const dist = resolve(process.argv[2] ?? join(uiDir, "dist"));
const RUNS = 3;
const PASSWORD = "Secreta123x";
const GOALS = { "full sync": 1_000, "change across (from the push)": 300 };

// The page suite's test bridge and credential store stand in for the desktop; on top of them the
// page notes when its sync requests leave, when its cloud indicator changes, and when a title it
// waits for is drawn in a week column (times in ms since 1970, comparable between the pages).
const support = join(uiDir, "tests/pages/support");
const HEAD = [
  readFileSync(join(support, "testBridge.js"), "utf8"),
  readFileSync(join(support, "secretStore.js"), "utf8"),
  `installSecretStore();
window.__bench = { pulls: [], pushes: [], statuses: [], seen: null, watch: null };
{
  const fetchNow = window.fetch.bind(window);
  window.fetch = (input, init) => {
    const url = String(input instanceof Request ? input.url : input);
    if (url.includes("/api/sync/pull")) __bench.pulls.push(Date.now());
    else if (url.includes("/api/sync/push")) __bench.pushes.push(Date.now());
    return fetchNow(input, init);
  };
  let status = "";
  new MutationObserver((records) => {
    const indicator = document.querySelector(".cloud-indicator");
    const now = indicator ? [...indicator.classList].find((c) => c !== "icon-button" && c !== "cloud-indicator") ?? "" : "";
    if (now !== status) { status = now; __bench.statuses.push([Date.now(), now]); }
    const watch = __bench.watch;
    if (watch && __bench.seen === null) {
      for (const record of records) for (const node of record.addedNodes) {
        if (node.nodeType === 1 && node.textContent.includes(watch) && (node.matches(".mini-task") || node.querySelector(".mini-task"))) { __bench.seen = Date.now(); return; }
      }
    }
  }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ["class"] });
}`,
].join("\n");

const REPLIES = {
  "plugin:notification_permission": "granted",
  update_reminders: null,
  set_session_active: null,
  show_main: null,
  show_login: null,
  show_widget: null,
  cloud_set_events: null,
};

/** The local cloud service in a folder of its own, on a free port, with its test controls. */
async function startCloud(dir) {
  const child = spawn(process.execPath, [join(uiDir, "../tests/cloud/main.mjs"), "--data", dir, "--port", "0", "--test-controls"], { stdio: ["ignore", "pipe", "inherit"] });
  const origin = await new Promise((done, fail) => {
    createInterface({ input: child.stdout }).on("line", (line) => {
      const match = /^listening on (\S+)$/.exec(line);
      if (match) done(match[1]);
    });
    child.once("exit", (code) => fail(new Error(`the local cloud service ended with code ${code}`)));
  });
  const call = async (method, path, body) => {
    const response = await fetch(origin + path, { method, headers: { "content-type": "application/json" }, body: body === undefined ? undefined : JSON.stringify(body) });
    if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${await response.text()}`);
    const text = await response.text();
    return text ? JSON.parse(text) : null;
  };
  const exited = new Promise((done) => child.once("exit", done));
  return { origin, call, stop: () => (child.kill("SIGTERM"), exited) };
}

let accounts = 0;
async function newAccount(cloud) {
  const email = `bench${++accounts}@example.com`;
  await cloud.call("POST", "/api/auth/register", { email, password: PASSWORD, displayName: "Bench", acceptedTerms: "2026-10-01" });
  const code = (await cloud.call("GET", `/test/codes?email=${encodeURIComponent(email)}`)).activation;
  const { user } = await cloud.call("POST", "/api/auth/verify-email", { email, code });
  return { email, user };
}

/** A computer of the account: its stores set on its origin, then its main window opened. */
async function openComputer(browser, site, cloud, account, deviceId, tasks) {
  const { refreshToken } = await cloud.call("POST", "/api/auth/login", { email: account.email, password: PASSWORD });
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.goto(`${site}/__bench/blank`);
  await page.evaluate(
    (stores) => {
      localStorage.clear();
      for (const [key, value] of Object.entries(stores)) localStorage.setItem(key, value);
    },
    {
      "quorvel.tasks": JSON.stringify(tasks),
      "quorvel.cloud": JSON.stringify({ server: cloud.origin, user: account.user, deviceId, cursor: 0, snapshot: {} }),
      "quorvel.data-owner": account.user.id,
      "test.secret.refresh-token": refreshToken,
    },
  );
  await page.goto(`${site}/?bridge=${encodeURIComponent(JSON.stringify({ label: "main", replies: REPLIES }))}`);
  return { context, page };
}

async function waitSynced(page) {
  await page.waitForFunction(() => __bench.statuses.at(-1)?.[1] === "synced", undefined, { timeout: 600_000, polling: 20 });
}

async function run(browser, site, cloud, count) {
  const account = await newAccount(cloud);
  const first = await openComputer(browser, site, cloud, account, "first", items(count, "a"));
  await waitSynced(first.page);
  const second = await openComputer(browser, site, cloud, account, "second", items(count, "b"));
  await waitSynced(second.page);
  const full = await second.page.evaluate(() => {
    const start = __bench.pulls[0];
    return __bench.statuses.find(([time, status]) => time >= start && status === "synced")[0] - start;
  });
  // The first computer takes the second one's tasks too before the change is made.
  await first.page.waitForFunction((total) => JSON.parse(localStorage.getItem("quorvel.tasks")).length === total, 2 * count, { timeout: 600_000, polling: 100 });
  await waitSynced(first.page);

  const title = `Cambio ${count} ${Date.now()}`;
  await second.page.evaluate((text) => (__bench.watch = text), title);
  await first.page.click(".toolbar-right .primary");
  await first.page.fill(".task-editor input", title);
  const saved = await first.page.evaluate(() => {
    const at = Date.now();
    document.querySelector('.task-editor button[type="submit"]').click();
    return at;
  });
  await second.page.waitForFunction(() => __bench.seen !== null, undefined, { timeout: 600_000, polling: 20 });
  const seen = await second.page.evaluate(() => __bench.seen);
  const pushed = await first.page.evaluate((after) => __bench.pushes.find((time) => time >= after), saved);
  await Promise.all([first.context.close(), second.context.close()]);
  return { "full sync": full, "change across (from the push)": seen - pushed, "change across (from the save)": seen - saved };
}

async function measure(browser, site, cloud, count) {
  const figures = {};
  for (let i = 0; i < RUNS; i++) {
    const result = await run(browser, site, cloud, count);
    for (const name of Object.keys(GOALS).concat("change across (from the save)")) (figures[name] ??= []).push(result[name]);
  }
  return Object.fromEntries(Object.entries(figures).map(([name, values]) => [name, median(values)]));
}

const work = mkdtempSync(join(tmpdir(), "quorvel-bench-cloud-"));
const cloud = await startCloud(join(work, "cloud"));
const server = await serve(dist, HEAD);
const browser = await chromium.launch(CHROMIUM);
try {
  const loadBefore = loadavg()[0];
  const small = await measure(browser, server.origin, cloud, 500);
  const large = await measure(browser, server.origin, cloud, 5_000);
  const loadAfter = loadavg()[0];
  console.log("cloud synchronisation of two computers, Chromium and the local cloud service (median of %d runs)", RUNS);
  console.log("load average %s → %s on this machine", loadBefore.toFixed(1), loadAfter.toFixed(1));
  console.log("figure                           500 each   5,000 each   growth   goal     5,000 / goal");
  for (const name of Object.keys(small)) {
    const goal = GOALS[name];
    const against = goal === undefined ? "" : `${String(goal).padStart(5)} ms   ${(large[name] / goal).toFixed(2).padStart(5)}×  ${large[name] < goal ? "met" : "missed"}`;
    console.log(`${name.padEnd(30)} ${small[name].toFixed(0).padStart(7)} ms ${large[name].toFixed(0).padStart(9)} ms ${(large[name] / small[name]).toFixed(1).padStart(7)}×   ${against}`);
  }
} finally {
  await browser.close();
  await server.close();
  await cloud.stop();
  rmSync(work, { recursive: true, force: true });
}
