// What the front end's benchmarks share: the built page served on loopback, Chromium, and stored
// items of a mixed kind (plain tasks, ranges, recurring tasks and meetings) around today.
import { readFile } from "node:fs/promises";
import { createServer } from "node:http";
import { createRequire } from "node:module";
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
