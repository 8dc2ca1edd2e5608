// What the local cloud service refuses, against the service itself over loopback: tokens of an
// ended session, a push older than the server's version, codes guessed or asked for too often,
// callers that are not of this computer, and records too deep or too large to be stored; with the
// bounded figures each limit gives. Each test starts a service of its own on a free port, in a
// folder of its own, with a clock the test moves.
import assert from "node:assert/strict";
import { request as httpRequest } from "node:http";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, it } from "node:test";
import { WebSocket } from "ws";
import { startCloudService } from "./service.mjs";

const PASSWORD = "Secreta123x";
let dir;
let service;
let now;

beforeEach(async () => {
  dir = mkdtempSync(join(tmpdir(), "quorvel-cloud-refusals-"));
  now = Date.parse("2026-12-16T10:00:00.000Z");
  service = await startCloudService({ dataDir: dir, testControls: true, log: () => {}, clock: () => now });
});
afterEach(async () => {
  await service.close();
  rmSync(dir, { recursive: true, force: true });
});

/** One request with the headers given (Host and Origin included); answers the status and body. */
function send(method, path, { body, headers = {}, type = "application/json", from } = {}) {
  return new Promise((resolve, reject) => {
    const text = body === undefined ? undefined : typeof body === "string" ? body : JSON.stringify(body);
    const all = { ...headers };
    if (text !== undefined) all["content-type"] = type;
    // `from`: another loopback address to call from, as another computer's caller would be.
    const outgoing = httpRequest(service.origin + path, { method, headers: all, localAddress: from }, (response) => {
      const chunks = [];
      response.on("data", (chunk) => chunks.push(chunk));
      response.on("end", () => {
        const answer = Buffer.concat(chunks).toString("utf8");
        resolve({ status: response.statusCode, body: answer ? JSON.parse(answer) : undefined, headers: response.headers });
      });
    });
    outgoing.on("error", reject);
    outgoing.end(text);
  });
}
const bearer = (token) => ({ authorization: `Bearer ${token}` });
const pull = (token) => send("GET", "/api/sync/pull?since=0&limit=500", { headers: bearer(token) });
const push = (token, items, deviceId = "d") => send("POST", "/api/sync/push", { body: { deviceId, items }, headers: bearer(token) });
const record = (id, data, updatedAt, fields = {}) => ({ kind: "task", id, data, deleted: false, updatedAt, ...fields });

async function signUp(email) {
  assert.equal((await send("POST", "/api/auth/register", { body: { email, password: PASSWORD, acceptedTerms: "2026-10-01" } })).status, 202);
  const codes = (await send("GET", `/test/codes?email=${encodeURIComponent(email)}`)).body;
  const verified = await send("POST", "/api/auth/verify-email", { body: { email, code: codes.activation } });
  assert.equal(verified.status, 200);
  return verified.body;
}
const signIn = async (email, password = PASSWORD) => (await send("POST", "/api/auth/login", { body: { email, password } })).body;

/** A hub connection through negotiate and the handshake; answers a promise of its close. */
async function hubConnection(accessToken) {
  const negotiate = await send("POST", "/hubs/sync/negotiate?negotiateVersion=1", { headers: bearer(accessToken) });
  assert.equal(negotiate.status, 200);
  const socket = new WebSocket(`${service.origin.replace("http", "ws")}/hubs/sync?id=${negotiate.body.connectionToken}&access_token=${accessToken}`);
  const closed = new Promise((resolve) => socket.once("close", resolve));
  await new Promise((resolve, reject) => {
    socket.once("message", resolve);
    socket.once("error", reject);
    socket.once("open", () => socket.send('{"protocol":"json","version":1}\x1e'));
  });
  return { socket, closed };
}

/** Whether each session's access token still serves a pull, its refresh token a refresh. */
async function alive(sessions) {
  const states = [];
  for (const session of sessions) {
    const pulled = (await pull(session.accessToken)).status === 200;
    const refreshed = await send("POST", "/api/auth/refresh", { body: { refreshToken: session.refreshToken } });
    if (refreshed.status === 200) Object.assign(session, refreshed.body);
    states.push([pulled, refreshed.status === 200]);
  }
  return states;
}

describe("ended sessions", () => {
  it("a logout ends its own session at once: pull, push, negotiate and the open hub socket; the other sessions go on", async () => {
    const here = await signUp("out@example.com");
    const there = await signIn("out@example.com");
    const hereHub = await hubConnection(here.accessToken);
    const thereHub = await hubConnection(there.accessToken);
    assert.equal((await send("POST", "/api/auth/logout", { body: { refreshToken: here.refreshToken } })).status, 204);

    assert.equal((await pull(here.accessToken)).status, 401);
    assert.equal((await push(here.accessToken, [record("t", { id: "t" }, "2026-12-16T10:00:00.000Z")])).status, 401);
    assert.equal((await send("POST", "/hubs/sync/negotiate?negotiateVersion=1", { headers: bearer(here.accessToken) })).status, 401);
    await hereHub.closed;
    assert.equal((await send("POST", "/api/auth/refresh", { body: { refreshToken: here.refreshToken } })).status, 401);

    assert.equal(thereHub.socket.readyState, WebSocket.OPEN);
    assert.deepEqual(await alive([there]), [[true, true]]);
    thereHub.socket.close();
  });

  it("a password change ends every other session, refreshed or not, and keeps the one that made it", async () => {
    const changer = await signUp("pw@example.com");
    const other = await signIn("pw@example.com");
    const refreshedOther = await signIn("pw@example.com");
    Object.assign(refreshedOther, (await send("POST", "/api/auth/refresh", { body: { refreshToken: refreshedOther.refreshToken } })).body);
    const otherHub = await hubConnection(other.accessToken);

    const changed = await send("POST", "/api/me/password", {
      body: { currentPassword: PASSWORD, newPassword: "OtraClave123" },
      headers: bearer(changer.accessToken),
    });
    assert.equal(changed.status, 204);
    await otherHub.closed;
    assert.deepEqual(await alive([other, refreshedOther, changer]), [
      [false, false],
      [false, false],
      [true, true],
    ]);
    // A day later the refresh tokens of before are still refused; the changer's session lives on.
    now += 24 * 3_600_000;
    assert.deepEqual(await alive([other, changer]), [
      [false, false],
      [false, true],
    ]);
  });

  it("a reset with a mailed code ends every session, access tokens included", async () => {
    const first = await signUp("rs@example.com");
    const second = await signIn("rs@example.com");
    await send("POST", "/api/auth/forgot-password", { body: { email: "rs@example.com" } });
    const { reset } = (await send("GET", "/test/codes?email=rs@example.com")).body;
    assert.equal((await send("POST", "/api/auth/reset-password", { body: { email: "rs@example.com", code: reset, newPassword: "OtraClave123" } })).status, 204);
    assert.deepEqual(await alive([first, second]), [
      [false, false],
      [false, false],
    ]);
  });
});

describe("pushes older than the server's version", () => {
  it("are refused and answered with that version, which stays; a later or equal date is taken", async () => {
    const { accessToken } = await signUp("dates@example.com");
    const kept = await push(accessToken, [record("t", { title: "Del otro equipo" }, "2026-12-16T09:59:00.000Z")], "other");
    assert.deepEqual(kept.body, { rejected: [] });

    const cases = [
      ["an edit dated a second before", record("t", { title: "Vieja" }, "2026-12-16T09:58:59.000Z"), "Del otro equipo"],
      ["a deletion dated before", record("t", null, "2026-12-16T09:00:00.000Z", { deleted: true }), "Del otro equipo"],
      ["an edit dated the same instant", record("t", { title: "A la vez" }, "2026-12-16T09:59:00.000Z"), "A la vez"],
      ["an edit dated later", record("t", { title: "Nueva" }, "2026-12-16T09:59:30.000Z"), "Nueva"],
    ];
    for (const [name, item, stays] of cases) {
      const before = (await pull(accessToken)).body.items[0];
      const answer = await push(accessToken, [item]);
      assert.equal(answer.status, 200, name);
      const after = (await pull(accessToken)).body.items[0];
      assert.equal(after.data?.title, stays, name);
      assert.deepEqual(answer.body.rejected, after === undefined || after.data?.title === item.data?.title ? [] : [before], name);
    }
  });

  it("take a date in the future as the server's time, so a device whose clock runs ahead holds no record", async () => {
    const { accessToken } = await signUp("ahead@example.com");
    await push(accessToken, [record("t", { title: "Adelantada" }, "2099-01-01T00:00:00.000Z")], "ahead");
    assert.equal((await pull(accessToken)).body.items[0].updatedAt, "2026-12-16T10:00:00.000Z");
    now += 1_000;
    const later = await push(accessToken, [record("t", { title: "Después" }, new Date(now).toISOString())]);
    assert.deepEqual(later.body, { rejected: [] });
  });
});

describe("codes", () => {
  const purposes = [
    ["reset", "/api/auth/forgot-password", "/api/auth/reset-password", (email, code) => ({ email, code, newPassword: "OtraClave123" })],
    ["activation", "/api/auth/resend-code", "/api/auth/verify-email", (email, code) => ({ email, code })],
  ];

  for (const [purpose, ask, take, body] of purposes) {
    it(`${purpose}: at most 10 wrong codes an hour per caller, the right one included once past it; the owner's right code still serves`, async () => {
      const email = `${purpose}@example.com`;
      await send("POST", "/api/auth/register", { body: { email, password: PASSWORD, acceptedTerms: "2026-10-01" } });
      assert.equal((await send("POST", ask, { body: { email } })).status, 204);
      const right = (await send("GET", `/test/codes?email=${email}`)).body[purpose];
      const wrong = right === "000000" ? "111111" : "000000";
      const code = async () => (await send("GET", `/test/codes?email=${email}`)).body[purpose];

      const statuses = [];
      for (let i = 0; i < 12; i++) {
        // A new code after every fourth wrong one, as a guesser would ask for: a code takes four
        // wrong tries and lives on, the limit is the caller's.
        if (i === 4 || i === 8) assert.equal((await send("POST", ask, { body: { email }, from: "127.0.0.2" })).status, 204);
        statuses.push((await send("POST", take, { body: body(email, wrong), from: "127.0.0.2" })).status);
      }
      assert.deepEqual(statuses, [...Array(10).fill(400), 429, 429]);
      assert.equal((await send("POST", take, { body: body(email, await code()), from: "127.0.0.2" })).status, 429);
      // The guesser locks out only itself: the owner, elsewhere, is let in with the right code.
      assert.equal((await send("POST", take, { body: body(email, await code()) })).status, purpose === "reset" ? 204 : 200);
      // An hour later the guesser may try again.
      now += 3_600_000;
      assert.equal((await send("POST", ask, { body: { email } })).status, 204);
      assert.equal((await send("POST", take, { body: body(email, "999999" === (await code()) ? "888888" : "999999"), from: "127.0.0.2" })).status, 400);
    });
  }

  it("wrong passwords lock out the caller that tried them, for a minute, never the owner elsewhere", async () => {
    await signUp("owner@example.com");
    await signUp("other@example.com");
    const login = (email, password, from) => send("POST", "/api/auth/login", { body: { email, password }, from });
    const statuses = [];
    for (let i = 0; i < 6; i++) statuses.push((await login("owner@example.com", "Mala12345x", "127.0.0.2")).status);
    assert.deepEqual(statuses, [401, 401, 401, 401, 401, 429]);
    // Past its limit the caller is refused even the right password; the owner is let in.
    assert.equal((await login("owner@example.com", PASSWORD, "127.0.0.2")).status, 429);
    assert.equal((await login("owner@example.com", PASSWORD)).status, 200);
    // A caller that sprays many addresses is stopped after 20 wrong passwords in all.
    const spray = [];
    for (let i = 0; i < 21; i++) spray.push((await login(`nadie${i}@example.com`, "Mala12345x", "127.0.0.3")).status);
    assert.deepEqual(spray, [...Array(20).fill(401), 429]);
    assert.equal((await login("other@example.com", PASSWORD, "127.0.0.3")).status, 429);
    now += 60_000;
    assert.equal((await login("owner@example.com", PASSWORD, "127.0.0.2")).status, 200);
    assert.equal((await login("other@example.com", PASSWORD, "127.0.0.3")).status, 200);
  });

  it("at most 5 codes of a purpose an hour per address, known or not", async () => {
    await signUp("asks@example.com");
    for (const email of ["asks@example.com", "nobody@example.com"]) {
      const statuses = [];
      for (let i = 0; i < 6; i++) statuses.push((await send("POST", "/api/auth/forgot-password", { body: { email } })).status);
      assert.deepEqual(statuses, [204, 204, 204, 204, 204, 429], email);
    }
    now += 3_600_000;
    assert.equal((await send("POST", "/api/auth/forgot-password", { body: { email: "asks@example.com" } })).status, 204);
  });
});

describe("callers", () => {
  it("answers only requests that name it by loopback, from no page or a page of this computer", async () => {
    const port = service.port;
    const cases = [
      ["Host 127.0.0.1", { host: `127.0.0.1:${port}` }, 401],
      ["Host localhost", { host: `localhost:${port}` }, 401],
      ["Host [::1]", { host: `[::1]:${port}` }, 401],
      ["a rebound name", { host: `attacker.example:${port}` }, 421],
      ["a name ending in loopback", { host: `127.0.0.1.attacker.example:${port}` }, 421],
      ["a user part before loopback", { host: `attacker.example@127.0.0.1:${port}` }, 421],
      ["the app's page", { origin: "quorvel://localhost" }, 401],
      ["a page on loopback", { origin: "http://127.0.0.1:5173" }, 401],
      ["a foreign page", { origin: "https://attacker.example" }, 403],
      ["a page of no origin", { origin: "null" }, 403],
    ];
    for (const [name, headers, status] of cases) {
      assert.equal((await send("GET", "/api/sync/pull?since=0", { headers })).status, status, name);
    }
  });

  it("gives a rebound page no tokens, and takes no body that is not declared JSON", async () => {
    await signUp("caller@example.com");
    const login = { email: "caller@example.com", password: PASSWORD };
    const rebound = await send("POST", "/api/auth/login", { body: login, headers: { host: "attacker.example" } });
    assert.equal(rebound.status, 421);
    assert.equal(rebound.body.accessToken, undefined);
    const foreign = await send("POST", "/api/auth/login", { body: login, headers: { origin: "https://attacker.example" } });
    assert.equal(foreign.status, 403);

    const plain = await send("POST", "/api/auth/forgot-password", { body: { email: "caller@example.com" }, type: "text/plain;charset=UTF-8" });
    assert.equal(plain.status, 415);
    assert.deepEqual((await send("GET", "/test/codes?email=caller@example.com")).body.reset, undefined);
    assert.equal((await send("POST", "/api/auth/login", { body: login, type: "application/json; charset=utf-8" })).status, 200);
  });

  it("refuses a hub socket of a rebound name or a foreign page", async () => {
    const { accessToken } = await signUp("sock@example.com");
    for (const headers of [{ host: "attacker.example" }, { origin: "https://attacker.example" }]) {
      const negotiate = await send("POST", "/hubs/sync/negotiate?negotiateVersion=1", { headers: bearer(accessToken) });
      const url = `${service.origin.replace("http", "ws")}/hubs/sync?id=${negotiate.body.connectionToken}&access_token=${accessToken}`;
      const socket = new WebSocket(url, { headers });
      await assert.rejects(new Promise((resolve, reject) => (socket.once("open", resolve), socket.once("error", reject))), /421|403/);
    }
  });
});

describe("records out of bounds", () => {
  const deep = (levels) => {
    let value = {};
    for (let i = 1; i < levels; i++) value = { next: value };
    return value;
  };

  it("are refused before anything of their push is stored, and every pull goes on", async () => {
    const { accessToken } = await signUp("bounds@example.com");
    const fine = record("fine", { id: "fine" }, "2026-12-16T10:00:00.000Z");
    const cases = [
      ["nested 200,000 levels", `[${"[".repeat(200_000)}${"]".repeat(200_000)}]`, 400, undefined],
      ["nested 65 levels", deep(65), 413, "record_too_deep"],
      ["of 1 MiB and one byte", { notes: "x".repeat(1024 * 1024 - 11) }, 413, "record_too_large"],
    ];
    for (const [name, data, status, code] of cases) {
      const items = typeof data === "string" ? `[${JSON.stringify(fine)},{"kind":"task","id":"big","deleted":false,"updatedAt":"","data":${data}}]` : [fine, record("big", data, "")];
      const body = typeof items === "string" ? `{"deviceId":"d","items":${items}}` : { deviceId: "d", items };
      const answer = await send("POST", "/api/sync/push", { body, headers: bearer(accessToken) });
      assert.equal(answer.status, status, name);
      assert.equal(answer.body.code, code, name);
      const pulled = await pull(accessToken);
      assert.equal(pulled.status, 200, name);
      assert.deepEqual(pulled.body.items, [], name);
    }
    for (const [name, data] of [["nested 64 levels", deep(64)], ["of 1 MiB", { notes: "x".repeat(1024 * 1024 - 12) }]]) {
      assert.deepEqual((await push(accessToken, [record("edge", data, "")])).body, { rejected: [] }, name);
    }
    assert.deepEqual((await pull(accessToken)).body.items.map((item) => item.id), ["edge"]);
  });

  it("keep an account within its bound: a push past it is refused whole with 413, one that frees room is taken", async () => {
    await service.close();
    service = await startCloudService({ dataDir: dir, testControls: true, log: () => {}, clock: () => now, limits: { maxAccountBytes: 10_000 } });
    const { accessToken } = await signUp("full@example.com");
    const sized = (id, bytes) => record(id, { notes: "x".repeat(bytes) }, "");
    assert.equal((await push(accessToken, [sized("a", 4_000), sized("b", 4_000)])).status, 200);
    const over = await push(accessToken, [sized("c", 1_000), sized("d", 2_000)]);
    assert.equal(over.status, 413);
    assert.equal(over.body.code, "quota_exceeded");
    assert.match(over.body.detail, /La cuenta ya no tiene espacio/);
    assert.deepEqual((await pull(accessToken)).body.items.map((item) => item.id), ["a", "b"]);
    // Smaller versions and deletions are taken whatever the total; then the room is there again.
    assert.equal((await push(accessToken, [sized("a", 10), { ...sized("b", 0), deleted: true, data: null }])).status, 200);
    assert.equal((await push(accessToken, [sized("c", 1_000), sized("d", 2_000)])).status, 200);
    // Another account has a bound of its own.
    const other = await signUp("empty@example.com");
    assert.equal((await push(other.accessToken, [sized("a", 9_000)])).status, 200);
  });

  it("keep records of kinds and ids that share their colon-joined text apart", async () => {
    const { accessToken } = await signUp("keys@example.com");
    const items = [
      { kind: "task:x", id: "y", data: { v: 1 }, deleted: false, updatedAt: "" },
      { kind: "task", id: "x:y", data: { v: 2 }, deleted: false, updatedAt: "" },
    ];
    assert.deepEqual((await push(accessToken, items)).body, { rejected: [] });
    const pulled = (await pull(accessToken)).body.items.map((item) => [item.kind, item.id, item.data.v]);
    assert.deepEqual(pulled, [["task:x", "y", 1], ["task", "x:y", 2]]);
    // And so after a restart, read back from the service's files.
    await service.close();
    service = await startCloudService({ dataDir: dir, testControls: true, log: () => {}, clock: () => now });
    const again = await signIn("keys@example.com");
    assert.equal((await pull(again.accessToken)).body.items.length, 2);
  });

  it("answer a body over 32 MiB with 413, not a reset, and go on serving", async () => {
    const { accessToken } = await signUp("huge@example.com");
    const big = `{"deviceId":"d","items":[{"kind":"task","id":"h","deleted":false,"updatedAt":"","data":"${"x".repeat(33 * 1024 * 1024)}"}]}`;
    const answer = await send("POST", "/api/sync/push", { body: big, headers: bearer(accessToken) });
    assert.equal(answer.status, 413);
    assert.equal((await pull(accessToken)).status, 200);
  });

  it("close a hub socket that sends more than a message may hold without its separator", async () => {
    const { accessToken } = await signUp("hub@example.com");
    const { socket, closed } = await hubConnection(accessToken);
    for (let i = 0; i < 20; i++) socket.send("x".repeat(8 * 1024));
    assert.equal(await closed, 1009);
    assert.equal((await pull(accessToken)).status, 200);
  });

  it("pulls pages that end once they pass the page's bytes, a record larger than that alone", async () => {
    await service.close();
    service = await startCloudService({ dataDir: dir, testControls: true, log: () => {}, clock: () => now, limits: { pageBytes: 10_000 } });
    const { accessToken } = await signUp("pages@example.com");
    const sized = (id, bytes) => record(id, { notes: "x".repeat(bytes) }, "");
    await push(accessToken, [sized("a", 3_000), sized("b", 3_000), sized("c", 3_000), sized("d", 3_000), sized("huge", 50_000), sized("e", 100)]);
    const pages = [];
    for (let cursor = 0, more = true; more; ) {
      const page = (await send("GET", `/api/sync/pull?since=${cursor}&limit=500`, { headers: bearer(accessToken) })).body;
      pages.push(page.items.map((item) => item.id));
      cursor = page.cursor;
      more = page.hasMore;
    }
    assert.deepEqual(pages, [["a", "b", "c", "d"], ["huge"], ["e"]]);
  });
});
