import { createServer, type Server } from "node:http";
import type { AddressInfo, Socket } from "node:net";
import { afterEach, describe, expect, it } from "vitest";
import { CloudClient } from "../../src/cloud/client";
import { CloudSync } from "../../src/cloud/cloudSync";
import { defaultSettings } from "../../src/model/settings";
import type { SyncedData } from "../../src/model/syncRecords";
import { cloudErrorFrom, CloudError, SessionExpired, VerificationRequired } from "../../src/cloud/errors";
import type { RefreshTokenStore } from "../../src/cloud/refreshToken";
import { serverRefusal, SERVER_INVALID, SERVER_REFUSED } from "../../src/cloud/server";

interface Sent {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
}

type Answer = { status: number; body?: unknown } | "unreachable";

const NOW = Date.parse("2026-12-16T10:00:00Z");
const SERVER = "http://127.0.0.1:8787";

function tokenAnswer(access: string, refresh: string, expiresInMs = 15 * 60_000): Answer {
  return {
    status: 200,
    body: {
      accessToken: access,
      accessExpiresAt: new Date(NOW + expiresInMs).toISOString(),
      refreshToken: refresh,
      user: { id: "u1", email: "ana@example.com", displayName: "Ana" },
    },
  };
}

/** A client over a fake fetch that answers each path from its own queue, and an in-memory token store. */
function setup(routes: Record<string, Answer[]> = {}, stored: string | null = "r0", base = SERVER) {
  const sent: Sent[] = [];
  const writes: (string | null)[] = [];
  let token = stored;
  const tokens: RefreshTokenStore = {
    read: async () => token,
    write: async (value) => {
      token = value || null;
      writes.push(token);
    },
  };
  const fakeFetch = async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = String(input);
    const body = typeof init?.body === "string" ? JSON.parse(init.body) : undefined;
    sent.push({ url, method: init?.method ?? "GET", headers: { ...(init?.headers as Record<string, string>) }, body });
    await Promise.resolve();
    const path = new URL(url).pathname;
    const answer = routes[path]?.shift();
    if (answer === undefined) throw new Error(`no answer for ${path}`);
    if (answer === "unreachable") throw new TypeError("Failed to fetch");
    const text = answer.body === undefined ? "" : typeof answer.body === "string" ? answer.body : JSON.stringify(answer.body);
    return new Response(answer.status === 204 ? null : text, { status: answer.status });
  };
  const client = new CloudClient(base, { tokens, fetch: fakeFetch as typeof fetch, now: () => NOW });
  return { client, sent, writes, stored: () => token, paths: () => sent.map((s) => new URL(s.url).pathname) };
}

describe("addresses", () => {
  it.each(["http://127.0.0.1:8787", "http://127.0.0.1:8787/", "http://127.0.0.1:8787///"])(
    "%s gives the same request URLs and hub URL",
    async (base) => {
      const { client, sent } = setup({ "/api/auth/login": [tokenAnswer("a", "r")] }, null, base);
      await client.login("ana@example.com", "x");
      expect(sent[0]?.url).toBe("http://127.0.0.1:8787/api/auth/login");
      expect(client.hubUrl).toBe("http://127.0.0.1:8787/hubs/sync");
    },
  );

  it("writes the cursor in the pull path and encodes mail-account ids", async () => {
    const { client, sent } = setup({
      "/api/auth/refresh": [tokenAnswer("a", "r1")],
      "/api/sync/pull": [{ status: 200, body: { items: [], cursor: 42, hasMore: false } }],
      "/api/mail-accounts/a%2Fb%20c": [{ status: 204 }],
    });
    expect(await client.pull(17)).toEqual({ items: [], cursor: 42, hasMore: false });
    await client.removeMailAccount("a/b c");
    expect(sent.map((s) => s.url.replace(SERVER, ""))).toEqual([
      "/api/auth/refresh",
      "/api/sync/pull?since=17&limit=500",
      "/api/mail-accounts/a%2Fb%20c",
    ]);
  });

  it.each([
    ["https://sync.example.com:8443", null],
    ["http://127.0.0.1:8787", null],
    ["http://127.4.5.6", null],
    ["http://localhost:9000/", null],
    ["http://[::1]:8787", null],
    ["http://sync.example.com", SERVER_REFUSED],
    ["http://127.0.0.1.example.com", SERVER_REFUSED],
    ["http://192.168.1.10:8787", SERVER_REFUSED],
    ["ftp://127.0.0.1", SERVER_INVALID],
    ["sync.example.com", SERVER_INVALID],
    ["", SERVER_INVALID],
  ])("server %j: %s", (server, refusal) => {
    expect(serverRefusal(server)).toBe(refusal);
  });

  it("refuses a plain-http server that is not loopback before sending anything", async () => {
    const { client, sent } = setup({}, null, "http://sync.example.com");
    await expect(client.login("ana@example.com", "secret")).rejects.toMatchObject({ message: SERVER_REFUSED, status: 0 });
    expect(sent).toEqual([]);
  });
});

describe("tokens", () => {
  it("sends one refresh for requests started together, and both use its token", async () => {
    const { client, sent } = setup({
      "/api/auth/refresh": [tokenAnswer("fresh", "r1")],
      "/api/sync/pull": [{ status: 200, body: { items: [], cursor: 1, hasMore: false } }],
      "/api/mail-accounts": [{ status: 200, body: [] }],
    });
    await Promise.all([client.pull(0), client.mailAccounts(), client.accessToken()]);
    expect(sent.filter((s) => s.url.endsWith("/api/auth/refresh"))).toHaveLength(1);
    expect(sent.filter((s) => !s.url.endsWith("/refresh")).map((s) => s.headers.authorization)).toEqual([
      "Bearer fresh",
      "Bearer fresh",
    ]);
  });

  it.each([
    ["59 s away is refreshed", 59_000, ["/api/auth/refresh", "/api/auth/refresh"]],
    ["61 s away is used unchanged", 61_000, ["/api/auth/refresh"]],
  ])("an access token whose expiry is %s", async (_name, expiresIn, refreshes) => {
    const { client, paths } = setup({
      "/api/auth/refresh": [tokenAnswer("a1", "r1", expiresIn), tokenAnswer("a2", "r2")],
    });
    await client.accessToken();
    await client.accessToken();
    expect(paths()).toEqual(refreshes);
  });

  it("uses a token whose expiry cannot be read until it is answered 401", async () => {
    const odd: Answer = { status: 200, body: { ...(tokenAnswer("a1", "r1") as { body: object }).body, accessExpiresAt: "soon" } };
    const { client, paths } = setup({
      "/api/auth/refresh": [odd, tokenAnswer("a2", "r2")],
      "/api/mail-accounts": [{ status: 200, body: [] }, { status: 401 }, { status: 200, body: [] }],
    });
    await client.mailAccounts();
    await client.mailAccounts();
    expect(paths()).toEqual(["/api/auth/refresh", "/api/mail-accounts", "/api/mail-accounts", "/api/auth/refresh", "/api/mail-accounts"]);
  });

  it("replaces the stored refresh token at every token answer; an empty one deletes it", async () => {
    const { client, writes } = setup({
      "/api/auth/refresh": [tokenAnswer("a1", "r1", 0), tokenAnswer("a2", "", 0)],
    });
    await client.accessToken();
    await client.accessToken();
    expect(writes).toEqual(["r1", null]);
  });

  it("fails with SessionExpired and sends nothing when no refresh token is stored", async () => {
    const { client, sent } = setup({}, null);
    await expect(client.pull(0)).rejects.toBeInstanceOf(SessionExpired);
    expect(sent).toEqual([]);
    expect(await client.hasSession()).toBe(false);
  });

  it("deletes the refresh token when the refresh is answered 401", async () => {
    const { client, stored } = setup({ "/api/auth/refresh": [{ status: 401, body: { detail: "x" } }] });
    const failure = client.pull(0);
    await expect(failure).rejects.toBeInstanceOf(SessionExpired);
    await expect(failure).rejects.toMatchObject({ status: 401, message: "Tu sesión expiró. Inicia sesión de nuevo." });
    expect(stored()).toBeNull();
    expect(await client.hasSession()).toBe(false);
  });

  it("passes the credential store's failure text through unchanged", async () => {
    const failing = new CloudClient(SERVER, {
      tokens: { read: () => Promise.reject("No se pudo leer el token (sin almacén)"), write: async () => {} },
      fetch: (() => Promise.reject(new Error("unused"))) as unknown as typeof fetch,
    });
    await expect(failing.pull(0)).rejects.toBe("No se pudo leer el token (sin almacén)");
  });
});

describe("authorised requests", () => {
  it("repeats a request answered 401 once, with a fresh token, and the caller never sees it", async () => {
    const { client, sent } = setup({
      "/api/auth/refresh": [tokenAnswer("a1", "r1"), tokenAnswer("a2", "r2")],
      "/api/mail-accounts": [{ status: 401 }, { status: 200, body: [{ id: "m" }] }],
    });
    expect(await client.mailAccounts()).toEqual([{ id: "m" }]);
    expect(sent.filter((s) => s.url.endsWith("/mail-accounts")).map((s) => s.headers.authorization)).toEqual([
      "Bearer a1",
      "Bearer a2",
    ]);
  });

  it("fails with the second 401's own message, not SessionExpired", async () => {
    const { client } = setup({
      "/api/auth/refresh": [tokenAnswer("a1", "r1"), tokenAnswer("a2", "r2")],
      "/api/me/password": [{ status: 401 }, { status: 401, body: { title: "No autorizado" } }],
    });
    const failure = client.changePassword("old", "new");
    await expect(failure).rejects.not.toBeInstanceOf(SessionExpired);
    await expect(failure).rejects.toMatchObject({ message: "No autorizado", status: 401 });
  });

  it.each([
    ["204", { status: 204 }, null],
    ["an empty 200", { status: 200 }, null],
  ])("reads %s as no value", async (_name, answer, expected) => {
    const { client } = setup({ "/api/auth/refresh": [tokenAnswer("a", "r")], "/api/mail-accounts": [answer] });
    expect(await client.mailAccounts()).toEqual(expected ?? []);
    const other = setup({ "/api/auth/refresh": [tokenAnswer("a", "r")], "/api/me/password": [answer] });
    await expect(other.client.changePassword("a", "b")).resolves.toBeUndefined();
  });

  it("fails on a success whose body is not JSON", async () => {
    const { client } = setup({ "/api/auth/refresh": [tokenAnswer("a", "r")], "/api/mail-accounts": [{ status: 200, body: "<html>" }] });
    await expect(client.mailAccounts()).rejects.toBeInstanceOf(CloudError);
  });

  it("sends the bearer token, and a JSON body with its content type only when there is one", async () => {
    const { client, sent } = setup({
      "/api/auth/refresh": [tokenAnswer("a", "r")],
      "/api/sync/push": [{ status: 200, body: { rejected: [] } }],
      "/api/sync/pull": [{ status: 200, body: { items: [], cursor: 0, hasMore: false } }],
    });
    await client.push("dev", [{ kind: "task", id: "1", data: {}, deleted: false, updatedAt: "t" }]);
    await client.pull(0);
    const [push, pull] = sent.slice(1);
    expect(push).toMatchObject({
      method: "POST",
      headers: { authorization: "Bearer a", "content-type": "application/json" },
      body: { deviceId: "dev", items: [{ kind: "task", id: "1", data: {}, deleted: false, updatedAt: "t" }] },
    });
    expect(pull?.headers).toEqual({ authorization: "Bearer a" });
    expect(pull?.body).toBeUndefined();
  });

  it.each([
    ["an authorised request", (c: CloudClient) => c.mailAccounts(), "Sin conexión con el servidor."],
    ["a refresh", (c: CloudClient) => c.accessToken(), "Sin conexión con el servidor."],
    ["a sign-in", (c: CloudClient) => c.login("a@b.c", "x"), "No se pudo conectar con el servidor. Revisa tu conexión."],
    ["a code request", (c: CloudClient) => c.forgotPassword("a@b.c"), "No se pudo conectar con el servidor. Revisa tu conexión."],
  ])("an unreachable server during %s reads %j", async (_name, run, message) => {
    const down: Answer[] = ["unreachable"];
    const { client } = setup({
      "/api/auth/refresh": _name === "an authorised request" ? [tokenAnswer("a", "r")] : down,
      "/api/mail-accounts": down,
      "/api/auth/login": down,
      "/api/auth/forgot-password": down,
    });
    await expect(run(client)).rejects.toMatchObject({ message, status: 0 });
  });
});

describe("sign-in", () => {
  it("sends the device name and the terms version, stores the tokens and returns the user", async () => {
    const { client, sent, stored } = setup({ "/api/auth/register": [tokenAnswer("a", "r9")] }, null);
    const user = await client.register("ana@example.com", "Secreta123x", "Ana");
    expect(user).toEqual({ id: "u1", email: "ana@example.com", displayName: "Ana" });
    expect(sent[0]?.body).toEqual({
      email: "ana@example.com",
      password: "Secreta123x",
      displayName: "Ana",
      deviceName: "Quorvel (PC)",
      acceptedTerms: "2026-10-01",
    });
    expect(sent[0]?.headers.authorization).toBeUndefined();
    expect(stored()).toBe("r9");
    expect(await client.accessToken()).toBe("a");
  });

  it("raises VerificationRequired for a 202 with the typed e-mail and stores nothing", async () => {
    const { client, writes } = setup({ "/api/auth/login": [{ status: 202 }] });
    const failure = client.login("nueva@example.com", "x");
    await expect(failure).rejects.toBeInstanceOf(VerificationRequired);
    await expect(failure).rejects.toMatchObject({
      email: "nueva@example.com",
      status: 403,
      message: "Te enviamos un código a tu correo para activar la cuenta.",
    });
    expect(writes).toEqual([]);
  });

  it("raises VerificationRequired with the server's message for email_not_confirmed", async () => {
    const { client } = setup({
      "/api/auth/login": [{ status: 403, body: { code: "email_not_confirmed", detail: "Activa tu cuenta primero." } }],
    });
    await expect(client.login("ana@example.com", "x")).rejects.toMatchObject({
      name: "VerificationRequired",
      email: "ana@example.com",
      message: "Activa tu cuenta primero.",
    });
  });

  it("returns nothing from the code requests and reads error answers", async () => {
    const { client } = setup({
      "/api/auth/reset-password": [{ status: 200, body: "not read" }, { status: 400, body: { code: "invalid_code", detail: "Código malo." } }],
    });
    await expect(client.resetPassword("a@b.c", "123456", "Nueva12345A")).resolves.toBeUndefined();
    await expect(client.resetPassword("a@b.c", "000000", "Nueva12345A")).rejects.toMatchObject({
      message: "Código malo.",
      code: "invalid_code",
      status: 400,
    });
  });
});

describe("error answers", () => {
  it.each([
    ["detail wins over errors", 400, { detail: "Detalle.", errors: { a: ["x"] }, title: "T" }, "Detalle."],
    ["errors of two fields in member order", 400, { errors: { email: ["Uno.", "Dos."], password: ["Tres."] } }, "Uno. Dos. Tres."],
    ["an empty detail falls to errors", 400, { detail: "", errors: { a: ["x"] } }, "x"],
    ["title alone", 409, { title: "Conflicto" }, "Conflicto"],
    ["429 whatever the body says", 429, { detail: "Slow down" }, "Demasiados intentos. Espera un minuto."],
    ["an HTML body", 500, "<html><body>Oops</body></html>", "Error del servidor (500)"],
    ["an empty body", 502, "", "Error del servidor (502)"],
    ["blank texts", 400, { errors: { a: [" "] } }, "Error del servidor (400)"],
    ["a JSON value that is no object", 400, "[1,2]", "Error del servidor (400)"],
  ])("%s", (_name, status, body, message) => {
    const error = cloudErrorFrom(status, typeof body === "string" ? body : JSON.stringify(body));
    expect(error).toBeInstanceOf(CloudError);
    expect({ message: error.message, status: error.status }).toEqual({ message, status });
  });

  it("keeps a text code and ignores any other", () => {
    expect(cloudErrorFrom(429, JSON.stringify({ code: "slow" })).code).toBe("slow");
    expect(cloudErrorFrom(400, JSON.stringify({ code: 7, title: "x" })).code).toBe("");
  });
});

describe("logout and account deletion", () => {
  it("sends nothing at logout without a stored token", async () => {
    const { client, sent } = setup({}, null);
    await client.logout();
    expect(sent).toEqual([]);
  });

  it("deletes the tokens first and ignores what the server says", async () => {
    for (const answer of ["unreachable", { status: 500 }] as Answer[]) {
      const { client, sent, stored } = setup({ "/api/auth/refresh": [tokenAnswer("a", "r1")], "/api/auth/logout": [answer] });
      await client.accessToken();
      await expect(client.logout()).resolves.toBeUndefined();
      expect(stored()).toBeNull();
      expect(sent.at(-1)?.body).toEqual({ refreshToken: "r1" });
    }
  });

  it("keeps both tokens when the deletion fails and drops them when it succeeds", async () => {
    const { client, stored, paths } = setup({
      "/api/auth/refresh": [tokenAnswer("a", "r1")],
      "/api/me": [{ status: 400, body: { detail: "La contraseña no es correcta." } }, { status: 204 }],
    });
    await expect(client.deleteAccount("mala")).rejects.toMatchObject({ message: "La contraseña no es correcta." });
    expect(stored()).toBe("r1");
    await client.deleteAccount("buena");
    expect(stored()).toBeNull();
    expect(paths()).toEqual(["/api/auth/refresh", "/api/me", "/api/me"]);
    await expect(client.accessToken()).rejects.toBeInstanceOf(SessionExpired);
  });
});

describe("time-outs", () => {
  /**
   * A server on loopback that never answers the paths in `silent`, sends the headers of those in
   * `unfinished` but never the end of their body, and answers the others at once (a refresh with
   * tokens, anything else with an empty page).
   */
  let server: Server | undefined;
  const sockets = new Set<Socket>();
  async function stallingServer(silent: string[], unfinished: string[] = []): Promise<string> {
    server = createServer((request, response) => {
      const path = new URL(request.url ?? "/", "http://127.0.0.1").pathname;
      if (silent.includes(path)) return;
      if (unfinished.includes(path)) {
        response.writeHead(200, { "content-type": "application/json", "content-length": "100" });
        response.write('{"rejected":');
        return;
      }
      const answer = path === "/api/auth/refresh" ? (tokenAnswer("a", "r1", 3_600_000) as { body: unknown }).body : { items: [], cursor: 0, hasMore: false };
      response.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify(answer));
    });
    server.on("connection", (socket) => {
      sockets.add(socket);
      socket.once("close", () => sockets.delete(socket));
    });
    await new Promise<void>((resolve) => server!.listen(0, "127.0.0.1", resolve));
    return `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  }
  afterEach(async () => {
    for (const socket of sockets) socket.destroy();
    await new Promise((resolve) => server?.close(resolve));
  });
  const client = (base: string) => {
    let token: string | null = "r0";
    const tokens = { read: async () => token, write: async (value: string | null) => void (token = value || null) };
    return new CloudClient(base, { tokens, now: () => NOW, timeoutMs: 100 });
  };

  it.each([
    ["a pull never answered", ["/api/sync/pull"], [], (c: CloudClient) => c.pull(0), "Sin conexión con el servidor."],
    ["a refresh never answered", ["/api/auth/refresh"], [], (c: CloudClient) => c.pull(0), "Sin conexión con el servidor."],
    ["a push whose answer never ends", [], ["/api/sync/push"], (c: CloudClient) => c.push("d", []), "Sin conexión con el servidor."],
    ["a sign-in never answered", ["/api/auth/login"], [], (c: CloudClient) => c.login("ana@example.com", "x"), "No se pudo conectar con el servidor. Revisa tu conexión."],
    ["a code request never answered", ["/api/auth/forgot-password"], [], (c: CloudClient) => c.forgotPassword("ana@example.com"), "No se pudo conectar con el servidor. Revisa tu conexión."],
  ])("%s fails as a server out of reach once the time-out has passed", async (_name, silent, unfinished, call, message) => {
    const base = await stallingServer(silent, unfinished);
    await expect(call(client(base))).rejects.toMatchObject({ message, status: 0 });
  });

  it("ends a logout that is never answered, with the tokens gone here", async () => {
    const base = await stallingServer(["/api/auth/logout"]);
    await expect(client(base).logout()).resolves.toBeUndefined();
  });

  it.each([
    ["pull", ["/api/sync/pull"], []],
    ["push", [], ["/api/sync/push"]],
  ])("a synchronisation whose %s times out ends offline, not syncing", async (_name, silent, unfinished) => {
    const base = await stallingServer(silent, unfinished);
    let data: SyncedData = { tasks: [], settings: defaultSettings(), meetingDone: [], meetingEvents: [], accountConfigs: [] };
    const sync = new CloudSync({
      client: client(base),
      store: { get: () => data, set: (parts) => void (data = { ...data, ...parts }) },
      hub: () => ({ on() {}, onreconnected() {}, onclose() {}, start: () => new Promise(() => {}), stop: async () => {} }),
      cloudState: { server: base, user: { id: "u1", email: "ana@example.com", displayName: "" }, deviceId: "d", cursor: 0, snapshot: new Map() },
      stateWriter: { write() {}, writeWhole() {} },
      clearDataOwner: () => {},
    });
    try {
      await sync.begin();
      await sync.started;
      expect(sync.current).toMatchObject({ status: "offline", error: "Sin conexión con el servidor." });
    } finally {
      sync.dispose();
    }
  });
});
