// The local cloud service against plain fetch and a raw WebSocket: the sign-in flow, token rotation,
// the sync cursor and rejections, faults, CORS, the hub protocol and a restart that keeps the data.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { WebSocket } from "ws";
import { startCloudService } from "./service.mjs";

const dir = mkdtempSync(join(tmpdir(), "quorvel-cloud-test-"));
let service;
const lines = [];

async function call(method, path, body, token) {
  const headers = {};
  if (body !== undefined) headers["content-type"] = "application/json";
  if (token) headers.authorization = `Bearer ${token}`;
  const response = await fetch(service.origin + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const text = await response.text();
  return { status: response.status, body: text ? JSON.parse(text) : undefined, headers: response.headers };
}

async function signUp(email, password = "Secreta123x") {
  assert.equal((await call("POST", "/api/auth/register", { email, password, displayName: "Ana", acceptedTerms: "2026-10-01" })).status, 202);
  const { body: codes } = await call("GET", `/test/codes?email=${encodeURIComponent(email)}`);
  const verified = await call("POST", "/api/auth/verify-email", { email, code: codes.activation, deviceName: "test" });
  assert.equal(verified.status, 200);
  return verified.body;
}

before(async () => {
  service = await startCloudService({ dataDir: dir, testControls: true, log: (line) => lines.push(line) });
});
after(async () => {
  await service.close();
  rmSync(dir, { recursive: true, force: true });
});

describe("accounts", () => {
  it("activates with the logged code and signs in; an inactive account answers email_not_confirmed", async () => {
    await call("POST", "/api/auth/register", { email: "Bea@Example.com ", password: "Secreta123x", displayName: "", acceptedTerms: "2026-10-01" });
    const early = await call("POST", "/api/auth/login", { email: "bea@example.com", password: "Secreta123x" });
    assert.equal(early.status, 403);
    assert.equal(early.body.code, "email_not_confirmed");
    const code = lines.findLast((line) => line.includes("bea@example.com")).slice(-6);
    assert.match(code, /^\d{6}$/);
    const wrong = await call("POST", "/api/auth/verify-email", { email: "bea@example.com", code: code === "000000" ? "111111" : "000000" });
    assert.equal(wrong.status, 400);
    assert.equal((await call("POST", "/api/auth/verify-email", { email: "bea@example.com", code })).status, 200);
    const login = await call("POST", "/api/auth/login", { email: "bea@example.com", password: "Secreta123x", deviceName: "x" });
    assert.equal(login.status, 200);
    assert.equal(login.body.user.email, "bea@example.com");
  });

  it("answers field errors for a weak password and 409 for a taken address", async () => {
    const weak = await call("POST", "/api/auth/register", { email: "c@example.com", password: "corta", acceptedTerms: "2026-10-01" });
    assert.equal(weak.status, 400);
    assert.deepEqual(Object.keys(weak.body.errors), ["password"]);
    await signUp("taken@example.com");
    const again = await call("POST", "/api/auth/register", { email: "taken@example.com", password: "Secreta123x", acceptedTerms: "2026-10-01" });
    assert.equal(again.status, 409);
  });

  it("rotates refresh tokens: a used one is refused", async () => {
    const first = await signUp("rot@example.com");
    const second = await call("POST", "/api/auth/refresh", { refreshToken: first.refreshToken });
    assert.equal(second.status, 200);
    assert.notEqual(second.body.refreshToken, first.refreshToken);
    assert.equal((await call("POST", "/api/auth/refresh", { refreshToken: first.refreshToken })).status, 401);
    assert.equal((await call("POST", "/api/auth/refresh", { refreshToken: second.body.refreshToken })).status, 200);
  });

  it("stops sign-ins after too many wrong passwords with 429", async () => {
    await signUp("many@example.com");
    await call("POST", "/test/config", { loginAttempts: 2 });
    try {
      const statuses = [];
      for (let i = 0; i < 3; i++) statuses.push((await call("POST", "/api/auth/login", { email: "many@example.com", password: "Mala12345678" })).status);
      assert.deepEqual(statuses, [401, 401, 429]);
    } finally {
      await call("POST", "/test/config", { loginAttempts: 5 });
    }
  });

  it("resets a password with the mailed code and ends the old sessions", async () => {
    const session = await signUp("reset@example.com");
    assert.equal((await call("POST", "/api/auth/forgot-password", { email: "reset@example.com" })).status, 204);
    assert.equal((await call("POST", "/api/auth/forgot-password", { email: "nobody@example.com" })).status, 204);
    const { body: codes } = await call("GET", "/test/codes?email=reset@example.com");
    assert.equal((await call("POST", "/api/auth/reset-password", { email: "reset@example.com", code: codes.reset, newPassword: "OtraClave123" })).status, 204);
    assert.equal((await call("POST", "/api/auth/refresh", { refreshToken: session.refreshToken })).status, 401);
    assert.equal((await call("POST", "/api/auth/login", { email: "reset@example.com", password: "OtraClave123" })).status, 200);
  });

  it("lets access tokens expire after the lifetime a test sets", async () => {
    await call("POST", "/test/config", { accessLifetimeMs: 1 });
    try {
      const session = await signUp("short@example.com");
      await new Promise((resolve) => setTimeout(resolve, 5));
      assert.equal((await call("GET", "/api/sync/pull?since=0&limit=500", undefined, session.accessToken)).status, 401);
    } finally {
      await call("POST", "/test/config", { accessLifetimeMs: 15 * 60_000 });
    }
  });
});

describe("sync store", () => {
  it("pages a pull by cursor and refuses an injected rejection with the server's version", async () => {
    const { accessToken } = await signUp("sync@example.com");
    const items = Array.from({ length: 7 }, (_, i) => ({ kind: "task", id: `t${i}`, data: { id: `t${i}`, n: i }, deleted: false, updatedAt: "2026-01-01T00:00:00.000Z" }));
    const pushed = await call("POST", "/api/sync/push", { deviceId: "d1", items }, accessToken);
    assert.deepEqual(pushed.body, { rejected: [] });
    const first = await call("GET", "/api/sync/pull?since=0&limit=5", undefined, accessToken);
    assert.equal(first.body.items.length, 5);
    assert.equal(first.body.hasMore, true);
    const rest = await call("GET", `/api/sync/pull?since=${first.body.cursor}&limit=5`, undefined, accessToken);
    assert.deepEqual(rest.body.items.map((item) => item.id), ["t5", "t6"]);
    assert.equal(rest.body.hasMore, false);

    await call("POST", "/test/reject", { email: "sync@example.com", kind: "task", id: "t1" });
    const refused = await call("POST", "/api/sync/push", { deviceId: "d1", items: [{ ...items[1], data: { id: "t1", n: 99 } }] }, accessToken);
    assert.deepEqual(refused.body.rejected.map((item) => item.data), [{ id: "t1", n: 1 }]);
    const after = await call("GET", `/api/sync/pull?since=${rest.body.cursor}&limit=5`, undefined, accessToken);
    assert.deepEqual(after.body.items, []);
    assert.equal(after.body.cursor, rest.body.cursor);
  });

  it("injects a status, then a dropped socket, on one path", async () => {
    const { accessToken } = await signUp("fault@example.com");
    await call("POST", "/test/faults", { path: "/api/sync/pull", status: 500, body: "<html>boom</html>", times: 1 });
    await call("POST", "/test/faults", { path: "/api/sync/pull", drop: true, times: 1 });
    const broken = await fetch(`${service.origin}/api/sync/pull?since=0`, { headers: { authorization: `Bearer ${accessToken}` } });
    assert.equal(broken.status, 500);
    assert.equal(await broken.text(), "<html>boom</html>");
    await assert.rejects(fetch(`${service.origin}/api/sync/pull?since=0`, { headers: { authorization: `Bearer ${accessToken}` } }));
    assert.equal((await call("GET", "/api/sync/pull?since=0", undefined, accessToken)).status, 200);
  });
});

describe("http", () => {
  it("allows the app's origin and loopback pages with credentials, and no other origin", async () => {
    for (const [origin, allowed] of [["quorvel://localhost", true], ["http://127.0.0.1:5173", true], ["https://example.com", false]]) {
      const response = await fetch(`${service.origin}/api/auth/login`, {
        method: "OPTIONS",
        headers: { origin, "access-control-request-method": "POST", "access-control-request-headers": "content-type" },
      });
      assert.equal(response.headers.get("access-control-allow-origin"), allowed ? origin : null, origin);
      assert.equal(response.headers.get("access-control-allow-credentials"), allowed ? "true" : null);
    }
  });

  it("serves the legal pages", async () => {
    for (const path of ["/terminos", "/privacidad"]) {
      const response = await fetch(service.origin + path);
      assert.equal(response.status, 200);
      assert.match(await response.text(), /<h1>/);
    }
  });

  it("refuses to listen on an address that is not loopback", async () => {
    await assert.rejects(startCloudService({ dataDir: dir, host: "0.0.0.0" }), /loopback/);
  });
});

describe("hub", () => {
  /** Opens a hub connection as the SignalR client does; answers the socket and its messages. */
  async function connect(accessToken) {
    const negotiate = await call("POST", "/hubs/sync/negotiate?negotiateVersion=1", undefined, accessToken);
    assert.equal(negotiate.status, 200);
    const url = `${service.origin.replace("http", "ws")}/hubs/sync?id=${negotiate.body.connectionToken}&access_token=${accessToken}`;
    const socket = new WebSocket(url);
    const messages = [];
    let waiting = [];
    socket.on("message", (data) => {
      for (const text of data.toString().split("\x1e").filter(Boolean)) messages.push(JSON.parse(text));
      for (const wake of waiting.splice(0)) wake();
    });
    await new Promise((resolve, reject) => (socket.once("open", resolve), socket.once("error", reject)));
    socket.send('{"protocol":"json","version":1}\x1e');
    const next = async (predicate) => {
      for (;;) {
        const found = messages.find(predicate);
        if (found) return found;
        await new Promise((resolve) => waiting.push(resolve));
      }
    };
    await next((message) => Object.keys(message).length === 0);
    return { socket, next };
  }

  it("shakes hands and sends 'changes' to the user's connections after a push", async () => {
    const { accessToken } = await signUp("hub@example.com");
    const { socket, next } = await connect(accessToken);
    await call("POST", "/api/sync/push", { deviceId: "dev-a", items: [{ kind: "task", id: "x", data: { id: "x" }, deleted: false, updatedAt: "" }] }, accessToken);
    const message = await next((entry) => entry.type === 1);
    assert.equal(message.target, "changes");
    assert.equal(message.arguments[0].deviceId, "dev-a");
    assert.ok(message.arguments[0].cursor > 0);
    const closed = new Promise((resolve) => socket.once("close", resolve));
    await call("POST", "/test/hub/close", { email: "hub@example.com", allowReconnect: true });
    assert.deepEqual(await next((entry) => entry.type === 7), { type: 7, error: "Conexión cerrada por el servidor.", allowReconnect: true });
    await closed;
  });

  it("refuses a socket without a valid access token", async () => {
    const socket = new WebSocket(`${service.origin.replace("http", "ws")}/hubs/sync?id=nothing&access_token=bad`);
    await assert.rejects(new Promise((resolve, reject) => (socket.once("open", resolve), socket.once("error", reject))), /401/);
  });
});

describe("restart", () => {
  it("keeps accounts, sessions and records in its data folder", async () => {
    const session = await signUp("keep@example.com");
    await call("POST", "/api/sync/push", { deviceId: "d", items: [{ kind: "task", id: "k", data: { id: "k" }, deleted: false, updatedAt: "" }] }, session.accessToken);
    await service.close();
    service = await startCloudService({ dataDir: dir, testControls: true, log: () => {} });
    const refreshed = await call("POST", "/api/auth/refresh", { refreshToken: session.refreshToken });
    assert.equal(refreshed.status, 200);
    const pulled = await call("GET", "/api/sync/pull?since=0", undefined, refreshed.body.accessToken);
    assert.deepEqual(pulled.body.items.map((item) => item.id), ["k"]);
  });
});
