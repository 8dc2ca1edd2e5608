// The mail viewer's search over 100,000 stored messages, in Chromium, against the real back end:
// quorvel-host over a mail store of that size answers the page's mail commands. A search is typed
// into the viewer; the figure is the time from the request the search sends once the typing pauses
// to the next frame after its first page is in the page. Goal: under 150 ms. The peer, measured in
// the same run, is the same `mail_messages` request sent to quorvel-host straight from here, which
// is the back end's part of the figure. The page reaches the host through a function Playwright
// exposes, where the desktop has its message handler; that hop is counted in the figure.
// Usage: node bench/ui/mailSearch.mjs path/to/ui/dist path/to/quorvel-host   (make bench-ui runs it)
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { chromium, CHROMIUM, median, serve, uiDir } from "./benchPage.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));
const dist = resolve(process.argv[2] ?? join(uiDir, "dist"));
const hostPath = resolve(process.argv[3] ?? join(here, "../../build/quorvel-host"));

const MESSAGES = 100_000;
const GOAL_MS = 150;
const RUNS = 5;
const WORDS = ["reunión", "presupuesto", "factura", "viaje", "proyecto", "informe", "cliente", "entrega", "revisión", "contrato", "equipo", "agenda", "pedido", "oferta"];
// Common words (a full first page comes early), a sender (a few hundred hits across the store), and
// texts found rarely or nowhere (the whole store is read).
const SEARCHES = ["presupuesto", "informe entrega", "remitente 417", "r12@example.com", "factura 4242", "nadie escribe esto"];

/** quorvel-host over `data`, one request at a time: a line out, its "ok"/"err" line back. */
function startHost(data) {
  const child = spawn(hostPath, ["--data", data], { stdio: ["pipe", "pipe", "inherit"] });
  const waiting = [];
  createInterface({ input: child.stdout }).on("line", (line) => {
    if (line.startsWith("ok") || line.startsWith("err ")) waiting.shift()?.(line);
  });
  let tail = Promise.resolve();
  const call = (command, argsJson) => {
    const answer = tail.then(
      () =>
        new Promise((done) => {
          waiting.push(done);
          child.stdin.write(`${command} ${argsJson}\n`);
        }),
    );
    tail = answer;
    return answer.then((line) => (line.startsWith("ok") ? { ok: true, body: line.slice(3) || "null" } : { ok: false, body: JSON.parse(line.slice(4)) }));
  };
  return { call, stop: () => new Promise((done) => (child.once("exit", done), child.stdin.end(".quit\n"))) };
}

/** The mail store: 100,000 messages of one account in two folders, made by the host's own schema. */
async function fillStore(data) {
  const host = startHost(data);
  await host.call("mail_folders", "{}");
  await host.stop();
  const words = WORDS.map((word, k) => `(${k}, '${word}')`).join(", ");
  const sql = `
    WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${MESSAGES - 1}),
    w(k, word) AS (VALUES ${words})
    INSERT INTO messages (id, account_id, folder, uid, message_id, from_name, from_email, subject, date, preview, body, has_invite, raw_path)
    SELECT 'a1|' || (CASE WHEN i % 10 = 0 THEN 'Archivo' ELSE 'INBOX' END) || '|1|' || i, 'a1',
           CASE WHEN i % 10 = 0 THEN 'Archivo' ELSE 'INBOX' END, i, '<m' || i || '@example.com>',
           'Remitente ' || (i % 500), 'r' || (i % 500) || '@example.com',
           (SELECT word FROM w WHERE k = (i * 7) % 14) || ' ' || (SELECT word FROM w WHERE k = (i * 11 + 3) % 14) || ' ' || i,
           printf('%04d-%02d-%02dT%02d:%02d', 2016 + i / 10000, 1 + (i / 28) % 12, 1 + i % 28, i % 24, i % 60),
           'Hola, te escribo por el ' || (SELECT word FROM w WHERE k = (i * 5 + 1) % 14) || ' del ' ||
             (SELECT word FROM w WHERE k = (i * 3 + 2) % 14) || ' que vimos la semana pasada; quedo atento a tus comentarios.',
           printf('%.600c', 'x'), i % 50 = 0, ''
    FROM n;
    -- The rows go in past the search index, which would only hold them as waiting to be indexed until
    -- a synchronisation puts them in. Without its tables the host's next open makes the index anew
    -- over every row, as it does for a store kept from before the index: searched as a user's
    -- synchronised store is.
    DROP TRIGGER messages_search_insert; DROP TRIGGER messages_search_delete; DROP TRIGGER messages_search_update;
    DROP TABLE messages_search; DROP TABLE messages_search_pending;`;
  execFileSync("sqlite3", [join(data, "mail.db")], { input: sql });
  const indexer = startHost(data);
  await indexer.call("mail_folders", "{}");
  await indexer.stop();
  const account = { id: "a1", email: "ana@empresa.es", host: "mail.empresa.es", port: 993, username: "ana", category: "Empresa", enabled: true, lastSync: 0, lastError: "", uidValidity: 0, lastUid: 0 };
  writeFileSync(join(data, "mail-accounts.json"), JSON.stringify([account]));
}

const SESSION = JSON.stringify({ server: "http://127.0.0.1:1", user: { id: "u", email: "b@example.com", displayName: "B" }, deviceId: "d", cursor: 0, snapshot: {} });
// The mail commands go to quorvel-host; the page's other commands (reminders, session, windows)
// are answered here, so that no synchronisation run starts. A search's request and answer are timed.
const BRIDGE = `window.__QUORVEL_LABEL__ = "main";
window.__search = { sentAt: 0, answer: null };
window.webkit = { messageHandlers: { quorvel: { async postMessage(m) {
  if (m.cmd === "plugin:notification_permission") return "granted";
  if (m.cmd === "cloud_secret_get") return "refresh-bench";
  if (!m.cmd.startsWith("mail_")) return null;
  const searching = m.cmd === "mail_messages" && m.args.query;
  if (searching) window.__search = { sentAt: performance.now(), answer: null };
  const reply = await window.__host(m.cmd, JSON.stringify(m.args));
  if (!reply.ok) throw new Error(reply.body);
  const value = JSON.parse(reply.body);
  if (searching) window.__search.answer = value;
  return value;
} } } };`;

/** Types the text into the viewer's search box and answers the search's time to its first page on screen. */
function typedSearch(page, text) {
  return page.evaluate(
    (typed) =>
      new Promise((resolve) => {
        const list = document.querySelector(".mail-list");
        const shows = (answer) => {
          const rows = list.querySelectorAll(".mail-row-subject");
          if (answer.length === 0) return rows.length === 0 && list.querySelector(".mail-empty") !== null;
          return rows.length === answer.length && rows[0].textContent === answer[0].subject;
        };
        const observer = new MutationObserver(() => {
          const { sentAt, answer } = window.__search;
          if (!answer || !shows(answer)) return;
          observer.disconnect();
          requestAnimationFrame(() => resolve({ ms: performance.now() - sentAt, found: answer.length }));
        });
        observer.observe(list, { childList: true, subtree: true, characterData: true });
        const input = document.querySelector(".mail-search input");
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, typed);
        input.dispatchEvent(new Event("input", { bubbles: true }));
      }),
    text,
  );
}

const work = mkdtempSync(join(tmpdir(), "quorvel-mail-bench-"));
const data = join(work, "data");
mkdirSync(data);
console.log(`filling a mail store with ${MESSAGES.toLocaleString("en")} messages…`);
await fillStore(data);
const host = startHost(data);
const server = await serve(dist);
const context = await chromium.launchPersistentContext(join(work, "profile"), CHROMIUM);
try {
  const page = await context.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.exposeFunction("__host", (command, args) => host.call(command, args));
  await page.addInitScript({ content: BRIDGE });
  await page.goto(`${server.origin}/`);
  await page.evaluate((session) => {
    localStorage.clear();
    localStorage.setItem("quorvel.cloud", session);
  }, SESSION);
  await page.reload();
  await page.click('.top-actions [title="Correo"]');
  await page.waitForSelector(".mail-row");

  const shown = Object.fromEntries(SEARCHES.map((text) => [text, []]));
  const backEnd = Object.fromEntries(SEARCHES.map((text) => [text, []]));
  const found = {};
  for (let run = 0; run < RUNS; run++) {
    // Each search in turn, so that every one replaces a different list.
    for (const text of SEARCHES) {
      const result = await typedSearch(page, text);
      shown[text].push(result.ms);
      found[text] = result.found;
      const args = JSON.stringify({ accountId: null, folder: null, query: text, limit: 150, offset: 0 });
      const start = performance.now();
      const reply = await host.call("mail_messages", args);
      backEnd[text].push(performance.now() - start);
      if (!reply.ok) throw new Error(reply.body);
    }
  }
  console.log(`mail viewer search over ${MESSAGES.toLocaleString("en")} messages, Chromium, median of ${RUNS} runs`);
  console.log("search                 hits   shown in viewer   back end alone   viewer / back end   vs goal 150 ms");
  let worst = 0;
  for (const text of SEARCHES) {
    const viewer = median(shown[text]);
    const alone = median(backEnd[text]);
    worst = Math.max(worst, viewer);
    console.log(
      `${JSON.stringify(text).padEnd(22)} ${String(found[text]).padStart(4)} ${viewer.toFixed(1).padStart(14)} ms ${alone.toFixed(1).padStart(13)} ms ${(viewer / alone).toFixed(2).padStart(17)}× ${(viewer / GOAL_MS).toFixed(2).padStart(15)}×`,
    );
  }
  console.log(`slowest search: ${worst.toFixed(1)} ms = ${(worst / GOAL_MS).toFixed(2)}× the goal (${worst < GOAL_MS ? "met" : "missed"})`);
} finally {
  await context.close();
  await server.close();
  await host.stop();
  rmSync(work, { recursive: true, force: true });
}
