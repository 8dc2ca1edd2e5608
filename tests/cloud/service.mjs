// The local cloud service: the REST interface under /api, the hub at /hubs/sync, the legal pages,
// and (only when asked for) the test controls under /test. Plain HTTP on a loopback address only,
// for the pages and programs of this computer (callers.mjs says which may call).
import { createServer } from "node:http";
import { Accounts, ApiError, normalEmail } from "./accounts.mjs";
import { allowedOrigin, callerRefusal, declaresJson, isLoopbackHost } from "./callers.mjs";
import { openData } from "./dataFile.mjs";
import { Hub } from "./hub.mjs";
import { nestsDeeperThan } from "./jsonBounds.mjs";
import { legalPage } from "./legal.mjs";
import { RECORD_LIMITS, SyncStore } from "./syncStore.mjs";

const MAX_BODY = 32 * 1024 * 1024;
/** Levels a request body may nest; a pushed record's own bound is lower. */
const MAX_BODY_DEPTH = 100;

/** The limits of a service; a test may change them while it runs (/test/config). */
export const DEFAULT_SETTINGS = {
  accessLifetimeMs: 15 * 60_000,
  loginAttempts: 5,
  pingIntervalMs: 15_000,
  // Codes of one purpose for one address: asked for, and wrong ones tried, within the window.
  codeWindowMs: 3_600_000,
  codesPerWindow: 5,
  codeFailuresPerWindow: 10,
  ...RECORD_LIMITS,
};

function send(response, status, body, type = "application/json") {
  if (body === undefined) {
    response.writeHead(status).end();
    return;
  }
  const text = typeof body === "string" ? body : JSON.stringify(body);
  response.writeHead(status, { "content-type": `${type}; charset=utf-8` }).end(text);
}

const problem = (response, error) =>
  send(response, error.status, { status: error.status, ...error.problem }, "application/problem+json");

/**
 * The request's JSON body (undefined when empty); a body not declared as JSON is refused. A body
 * over the bound is answered 413 at once, and what still comes of it is read and dropped, so the
 * caller reads the answer rather than a reset; past a few times the bound, the socket is closed.
 */
function readBody(request) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    let refused = false;
    request.on("data", (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY * 4) request.socket.destroy();
      else if (size > MAX_BODY && !refused) {
        refused = true;
        chunks.length = 0;
        reject(new ApiError(413, { title: "Payload Too Large", detail: `El cuerpo pasa de ${MAX_BODY} bytes.` }));
      } else if (!refused) chunks.push(chunk);
    });
    request.on("end", () => {
      if (refused) return;
      const text = Buffer.concat(chunks).toString("utf8");
      if (text.trim() === "") return resolve(undefined);
      if (!declaresJson(request.headers)) {
        return reject(new ApiError(415, { title: "Unsupported Media Type", detail: "El cuerpo debe ser application/json." }));
      }
      let body;
      try {
        body = JSON.parse(text);
      } catch {
        return reject(new ApiError(400, { title: "Bad Request", detail: "El cuerpo no es JSON válido." }));
      }
      if (nestsDeeperThan(body, MAX_BODY_DEPTH)) {
        return reject(new ApiError(400, { title: "Bad Request", detail: `El cuerpo anida más de ${MAX_BODY_DEPTH} niveles.` }));
      }
      resolve(body);
    });
    request.on("error", reject);
  });
}

/**
 * Starts the service. `dataDir` holds its files (dataFile.mjs); `port` 0 takes a free one. Answers
 * `{ origin, port, close }`.
 */
export async function startCloudService({
  dataDir,
  host = "127.0.0.1",
  port = 0,
  testControls = false,
  origins = [],
  log = (line) => console.log(line),
  clock = () => Date.now(),
  limits = {},
}) {
  if (!isLoopbackHost(host)) throw new Error(`The local cloud service listens on loopback only, not on ${host}`);
  if (!dataDir) throw new Error("The local cloud service needs a data folder");
  const stored = openData(dataDir);
  const { data, save } = stored;
  const settings = { ...DEFAULT_SETTINGS, ...limits };
  /** e-mail → { activation, reset }: the last code of each kind, for the test controls */
  const codes = new Map();
  const onCode = (email, purpose, code) => {
    codes.set(email, { ...codes.get(email), [purpose]: code });
    const what = purpose === "reset" ? "para cambiar la contraseña" : "de activación";
    log(`Código ${what} para ${email}: ${code}`);
  };
  const hub = new Hub({ settings, accessOf: (token) => accounts.accessOf(token), log });
  const accounts = new Accounts({
    data,
    save,
    clock,
    onCode,
    settings,
    onSessionsEnded: (userId, ended) => hub.close(userId, { mode: "drop", sessions: ended }),
  });
  const sync = new SyncStore({
    data,
    save,
    keepRecords: stored.keepRecords,
    forgetRecords: stored.forgetRecords,
    clock,
    limits: settings,
  });
  /** injected faults: { path, status, body, delayMs, drop, times } */
  let faults = [];

  /** The user and session of the request's bearer token; 401 without a valid one. */
  const accessOf = (request) => {
    const header = request.headers.authorization ?? "";
    const access = header.startsWith("Bearer ") ? accounts.accessOf(header.slice(7)) : undefined;
    if (!access) throw new ApiError(401, { title: "Unauthorized" });
    return access;
  };
  const userOf = (request) => accessOf(request).user;
  /** Where a request comes from, for the counts of wrong passwords and codes. */
  const sourceOf = (request) => request.socket.remoteAddress ?? "";
  const testUser = (email) => {
    const user = accounts.userByEmail(email);
    if (!user) throw new ApiError(404, { title: "Not Found", detail: `No user ${email}` });
    return user;
  };

  // method and path → handler(request, body, url, match) → [status, body?]
  const routes = [
    ["POST", "/api/auth/register", (_r, body) => (accounts.register(body ?? {}), [202])],
    ["POST", "/api/auth/login", (r, body) => [200, accounts.login(body ?? {}, sourceOf(r))]],
    ["POST", "/api/auth/verify-email", (r, body) => [200, accounts.verifyEmail(body ?? {}, sourceOf(r))]],
    ["POST", "/api/auth/resend-code", (_r, body) => (accounts.resendCode(body ?? {}), [204])],
    ["POST", "/api/auth/forgot-password", (_r, body) => (accounts.forgotPassword(body ?? {}), [204])],
    ["POST", "/api/auth/reset-password", (r, body) => (accounts.resetPassword(body ?? {}, sourceOf(r)), [204])],
    ["POST", "/api/auth/refresh", (_r, body) => [200, accounts.refresh(body ?? {})]],
    ["POST", "/api/auth/logout", (_r, body) => (accounts.logout(body ?? {}), [204])],
    [
      "POST",
      "/api/me/password",
      (r, body) => {
        const { user, session } = accessOf(r);
        accounts.changePassword(user, session, body ?? {});
        return [204];
      },
    ],
    [
      "DELETE",
      "/api/me",
      (r, body) => {
        const user = userOf(r);
        accounts.deleteUser(user, body ?? {});
        sync.forget(user.id);
        return [204];
      },
    ],
    [
      "GET",
      "/api/sync/pull",
      (r, _b, url) => {
        const since = Number(url.searchParams.get("since") ?? 0);
        const limit = Number(url.searchParams.get("limit") ?? 500);
        return [200, sync.pull(userOf(r).id, since, limit)];
      },
    ],
    [
      "POST",
      "/api/sync/push",
      (r, body) => {
        const user = userOf(r);
        const outcome = sync.push(user.id, body?.deviceId, body?.items);
        if (outcome.changed) hub.changes(user.id, typeof body?.deviceId === "string" ? body.deviceId : "", outcome.cursor);
        return [200, { rejected: outcome.rejected }];
      },
    ],
    ["GET", "/api/mail-accounts", (r) => [200, sync.mailAccounts(userOf(r).id).map(({ host: _h, port: _p, username: _u, ...rest }) => rest)]],
    ["POST", "/api/mail-accounts", (r, body) => [201, sync.addMailAccount(userOf(r).id, body)]],
    ["PATCH", /^\/api\/mail-accounts\/([^/]+)$/, (r, body, _u, m) => [200, sync.updateMailAccount(userOf(r).id, decodeURIComponent(m[1]), body)]],
    ["DELETE", /^\/api\/mail-accounts\/([^/]+)$/, (r, _b, _u, m) => (sync.removeMailAccount(userOf(r).id, decodeURIComponent(m[1])), [204])],
    ["POST", "/hubs/sync/negotiate", (r) => [200, hub.negotiate(userOf(r))]],
  ];

  const controls = [
    ["GET", "/test/codes", (_r, _b, url) => [200, codes.get(normalEmail(url.searchParams.get("email"))) ?? {}]],
    // Every access and refresh token handed out to the user, spent ones included.
    ["GET", "/test/tokens", (_r, _b, url) => [200, accounts.issued.get(testUser(url.searchParams.get("email")).id) ?? { access: [], refresh: [] }]],
    [
      "POST",
      "/test/config",
      (_r, body) => {
        for (const key of Object.keys(settings)) if (Number.isFinite(body?.[key])) settings[key] = body[key];
        return [204];
      },
    ],
    ["POST", "/test/faults", (_r, body) => (faults.push({ times: Infinity, ...body }), [204])],
    ["DELETE", "/test/faults", () => ((faults = []), [204])],
    ["POST", "/test/reject", (_r, body) => (sync.reject(testUser(body.email).id, body.kind, body.id, body.times ?? 1), [204])],
    [
      "POST",
      "/test/records",
      (_r, body) => {
        const user = testUser(body.email);
        const cursor = sync.put(user.id, { kind: body.kind, id: body.id, data: body.data ?? null, deleted: body.deleted === true, deviceId: "test" });
        if (body.notify !== false) hub.changes(user.id, "test", cursor);
        return [200, { cursor }];
      },
    ],
    ["GET", "/test/records", (_r, _b, url) => [200, sync.pull(testUser(url.searchParams.get("email")).id, 0, 1e9)]],
    ["GET", "/test/hub", (_r, _b, url) => {
      const email = url.searchParams.get("email");
      return [200, { connections: hub.count(email ? testUser(email).id : undefined) }];
    }],
    ["POST", "/test/hub/close", (_r, body) => {
      const userId = body?.email ? testUser(body.email).id : undefined;
      return [200, { closed: hub.close(userId, body ?? {}) }];
    }],
    // Ends every session of the user: the access tokens stop working, no refresh token is valid and
    // the hub connections are cut.
    ["POST", "/test/revoke", (_r, body) => (accounts.endSessions(testUser(body.email).id), [204])],
    // Only the access tokens stop working; the next request refreshes.
    ["POST", "/test/expire-access", (_r, body) => {
      const user = testUser(body.email);
      for (const [token, entry] of accounts.access) if (entry.userId === user.id) accounts.access.delete(token);
      return [204];
    }],
  ];

  const table = testControls ? [...routes, ...controls] : routes;

  async function handle(request, response) {
    const url = new URL(request.url ?? "/", "http://127.0.0.1");
    const refused = callerRefusal(request.headers, origins);
    if (refused) return problem(response, refused);
    const origin = request.headers.origin;
    if (allowedOrigin(origin, origins)) {
      response.setHeader("access-control-allow-origin", origin);
      response.setHeader("access-control-allow-credentials", "true");
      response.setHeader("vary", "Origin");
    }
    if (request.method === "OPTIONS") {
      response.setHeader("access-control-allow-methods", "GET, POST, PATCH, DELETE, OPTIONS");
      response.setHeader(
        "access-control-allow-headers",
        request.headers["access-control-request-headers"] ?? "authorization, content-type",
      );
      response.setHeader("access-control-max-age", "600");
      return send(response, 204);
    }

    const fault = faults.find((entry) => entry.path === url.pathname && entry.times > 0);
    if (fault) {
      fault.times -= 1;
      if (fault.delayMs) await new Promise((resolve) => setTimeout(resolve, fault.delayMs));
      if (fault.drop) return request.socket.destroy();
      if (fault.status) {
        if (typeof fault.body === "string") return send(response, fault.status, fault.body, "text/html");
        return send(response, fault.status, fault.body ?? { title: "Injected fault" }, "application/problem+json");
      }
    }

    if (request.method === "GET" && (url.pathname === "/terminos" || url.pathname === "/privacidad")) {
      return send(response, 200, legalPage(url.pathname.slice(1)), "text/html");
    }

    const found = table
      .map(([method, path, run]) => {
        const match = typeof path === "string" ? (path === url.pathname ? [path] : null) : path.exec(url.pathname);
        return match && { method, run, match };
      })
      .filter(Boolean);
    const route = found.find((entry) => entry.method === request.method);
    if (!route) {
      return problem(response, new ApiError(found.length ? 405 : 404, { title: found.length ? "Method Not Allowed" : "Not Found" }));
    }
    try {
      const body = await readBody(request);
      const [status, answer] = route.run(request, body, url, route.match);
      if (status === 429) response.setHeader("retry-after", "60");
      send(response, status, answer);
    } catch (error) {
      if (!(error instanceof ApiError)) {
        log(`Error: ${error?.stack ?? error}`);
        return problem(response, new ApiError(500, { title: "Internal Server Error" }));
      }
      if (error.status === 429) response.setHeader("retry-after", "60");
      if (error.status === 401) response.setHeader("www-authenticate", "Bearer");
      if (error.status === 413) response.setHeader("connection", "close");
      problem(response, error);
    }
  }

  const server = createServer((request, response) => {
    handle(request, response).catch(() => request.socket.destroy());
  });
  server.on("upgrade", (request, socket, head) => {
    const url = new URL(request.url ?? "/", "http://127.0.0.1");
    const refused = callerRefusal(request.headers, origins);
    if (refused) {
      socket.end(`HTTP/1.1 ${refused.status} ${refused.problem.title}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
      return;
    }
    const fault = faults.find((entry) => entry.path === url.pathname && entry.times > 0);
    if (url.pathname !== "/hubs/sync" || fault) {
      if (fault) fault.times -= 1;
      return socket.destroy();
    }
    hub.upgrade(request, socket, head, url);
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, resolve);
  });
  const address = server.address();
  const shown = address.family === "IPv6" ? `[${address.address}]` : address.address;
  return {
    origin: `http://${shown}:${address.port}`,
    port: address.port,
    close: () =>
      new Promise((resolve) => {
        hub.shutdown();
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
