import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { loginActions } from "../../src/cloud/authActions";
import {
  adoptUser,
  CLOUD_JOURNAL_KEY,
  CLOUD_STATE_KEY,
  CloudStateWriter,
  DATA_OWNER_KEY,
  loadCloudState,
  saveCloudState,
  type CloudState,
} from "../../src/cloud/cloudState";
import { CloudError } from "../../src/cloud/errors";
import type { RefreshTokenStore } from "../../src/cloud/refreshToken";
import { BUILT_IN_SERVER } from "../../src/cloud/server";
import { SETTINGS_KEY, TASKS_KEY } from "../../src/model/stores";
import { MemoryStorage } from "./fixtures";

const ana = { id: "u-ana", email: "ana@example.com", displayName: "Ana" };
const bea = { id: "u-bea", email: "bea@example.com", displayName: "" };

let storage: MemoryStorage;
beforeEach(() => {
  storage = new MemoryStorage();
  globalThis.localStorage = storage;
});
afterEach(() => vi.unstubAllGlobals());

describe("the cloud state record", () => {
  it.each([
    ["missing", null],
    ["unreadable", "{nope"],
    ["null", "null"],
    ["empty members", JSON.stringify({ server: "", deviceId: "", user: null })],
    ["members of the wrong type", JSON.stringify({ server: 7, user: "ana", cursor: "3", snapshot: [1] })],
  ])("takes every default when %s", (_name, text) => {
    if (text !== null) storage.setItem(CLOUD_STATE_KEY, text);
    const state = loadCloudState();
    expect(state).toMatchObject({ server: BUILT_IN_SERVER, user: null, cursor: 0, snapshot: new Map() });
    expect(state.deviceId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  it("keeps a made-up device id only from the next write on, and writes members in order", () => {
    const first = loadCloudState();
    expect(loadCloudState().deviceId).not.toBe(first.deviceId);
    saveCloudState({ ...first, snapshot: new Map([["task:1", "abc:1"]]), cursor: 4 });
    expect(loadCloudState().deviceId).toBe(first.deviceId);
    expect(Object.keys(JSON.parse(storage.getItem(CLOUD_STATE_KEY)!))).toEqual(["server", "user", "deviceId", "cursor", "snapshot"]);
  });

  it("reads a record written before the journal existed, and writes it whole in the same form", () => {
    const text = JSON.stringify({ server: "http://127.0.0.1:1", user: ana, deviceId: "dev-1", cursor: 9, snapshot: { "task:1": "h:1", "task:2": "" } });
    storage.setItem(CLOUD_STATE_KEY, text);
    const state = loadCloudState();
    expect(state).toEqual({ server: "http://127.0.0.1:1", user: ana, deviceId: "dev-1", cursor: 9, snapshot: new Map([["task:1", "h:1"], ["task:2", ""]]) });
    saveCloudState(state);
    expect(storage.getItem(CLOUD_STATE_KEY)).toBe(text);
  });
});

describe("the journal of the synchronisation's writes", () => {
  const SERVER = "http://127.0.0.1:1";
  /** A signed-in state agreed on ten tasks. */
  const signedIn = (): CloudState => ({
    server: SERVER,
    user: ana,
    deviceId: "dev-1",
    cursor: 3,
    snapshot: new Map(Array.from({ length: 10 }, (_, i) => [`task:${i}`, `h${i}:1`])),
  });

  /** Agrees the n-th slice of a push (a new task; the first one changed or deleted) and writes it. */
  function agreeSlice(writer: CloudStateWriter, state: CloudState, n: number): void {
    const agreed = new Map([[`task:new-${n}`, `n${n}:1`], ["task:0", n % 2 ? "" : `again${n}:1`]]);
    for (const [key, hash] of agreed) state.snapshot.set(key, hash);
    state.cursor += 1;
    writer.write(state, agreed);
  }

  /** A page's writer after its first write and `slices` slices agreed. */
  function pushed(slices: number) {
    const writer = new CloudStateWriter();
    const state = signedIn();
    writer.write(state, state.snapshot);
    for (let n = 0; n < slices; n++) agreeSlice(writer, state, n);
    return { writer, state };
  }

  /** How many snapshot entries the stored journal holds, over all its lines. */
  const journalEntries = () =>
    (storage.getItem(CLOUD_JOURNAL_KEY) ?? "")
      .split("\n")
      .slice(1)
      .filter(Boolean)
      .reduce((sum, line) => sum + Object.keys(JSON.parse(line).snapshot).length, 0);

  it("gives a load after any slice what was agreed until then, writing the whole record only now and then", () => {
    const { writer, state } = pushed(0);
    let wholeWrites = 0;
    for (let n = 0; n < 12; n++) {
      const whole = storage.getItem(CLOUD_STATE_KEY);
      agreeSlice(writer, state, n);
      if (storage.getItem(CLOUD_STATE_KEY) !== whole) wholeWrites += 1;
      // A page closed here would load exactly what was agreed.
      expect(loadCloudState()).toEqual(state);
      expect(journalEntries() * 2).toBeLessThanOrEqual(state.snapshot.size);
    }
    expect(wholeWrites).toBeGreaterThan(0);
    expect(wholeWrites).toBeLessThanOrEqual(4);
  });

  it.each([
    ["the state signed out", () => saveCloudState({ ...signedIn(), user: null, cursor: 0, snapshot: new Map() }), { user: null, cursor: 0 }],
    ["another user signed in", () => adoptUser(bea, SERVER), { user: bea, cursor: 0 }],
    ["the same user on another server text", () => adoptUser(ana, `${SERVER}/`), { user: ana, cursor: 0 }],
    [
      "a record written whole by a page that knows no journal",
      () => storage.setItem(CLOUD_STATE_KEY, JSON.stringify({ server: SERVER, user: ana, deviceId: "dev-1", cursor: 7, snapshot: {} })),
      { user: ana, cursor: 7 },
    ],
  ])("lays no journal over %s, not even one left behind", (_name, rewrite, expected) => {
    pushed(2);
    const journal = storage.getItem(CLOUD_JOURNAL_KEY)!;
    rewrite();
    storage.setItem(CLOUD_JOURNAL_KEY, journal);
    expect(loadCloudState()).toMatchObject({ ...expected, snapshot: new Map() });
  });

  it("is taken into the whole record when the same user signs in again on the same server", () => {
    const { state } = pushed(2);
    adoptUser(ana, SERVER);
    expect(storage.getItem(CLOUD_JOURNAL_KEY)).toBeNull();
    expect(loadCloudState()).toEqual(state);
  });

  it("is begun only after a whole write of the page, so a device id made up at loading is stored", () => {
    storage.setItem(CLOUD_STATE_KEY, JSON.stringify({ server: SERVER, user: ana, cursor: 3, snapshot: { "task:0": "h0:1" } }));
    const state = loadCloudState();
    state.snapshot.set("task:a", "a:1");
    new CloudStateWriter().write(state, new Map([["task:a", "a:1"]]));
    expect(loadCloudState()).toEqual(state);
  });

  it("keeps the stored state as it was when a write fails, and takes the entries with the next one", () => {
    const { writer, state } = pushed(1);
    const before = loadCloudState();
    storage.refused.add(CLOUD_JOURNAL_KEY);
    state.snapshot.set("task:b", "b:1");
    expect(() => writer.write(state, new Map([["task:b", "b:1"]]))).toThrow();
    expect(loadCloudState()).toEqual(before);
    storage.refused.clear();
    state.snapshot.set("task:c", "c:1");
    writer.write(state, new Map([["task:b", "b:1"], ["task:c", "c:1"]]));
    expect(loadCloudState()).toEqual(state);
  });
});

describe("adopting a signed-in user", () => {
  const tasks = JSON.stringify([{ id: "t1", title: "Informe" }]);

  it("keeps unclaimed local data, and wipes another owner's", () => {
    storage.setItem(TASKS_KEY, tasks);
    adoptUser(ana, "http://127.0.0.1:1");
    expect(storage.getItem(TASKS_KEY)).toBe(tasks);
    expect(storage.getItem(DATA_OWNER_KEY)).toBe(ana.id);
    adoptUser(ana, "http://127.0.0.1:1");
    expect(storage.getItem(TASKS_KEY)).toBe(tasks);
    storage.setItem(SETTINGS_KEY, JSON.stringify({ darkMode: true, workStart: "06:00" }));
    adoptUser(bea, "http://127.0.0.1:1");
    expect(storage.getItem(TASKS_KEY)).toBe("[]");
    expect(JSON.parse(storage.getItem(SETTINGS_KEY)!)).toMatchObject({ darkMode: true, workStart: "08:00" });
    expect(storage.getItem(DATA_OWNER_KEY)).toBe(bea.id);
  });

  it.each([
    ["the same user on the same server keeps", ana, "http://127.0.0.1:1", 9, { "task:1": "h:1" }],
    ["the same user on another server text starts over", ana, "http://127.0.0.1:1/", 0, {}],
    ["another user starts over", bea, "http://127.0.0.1:1", 0, {}],
  ])("%s the cursor and snapshot", (_name, user, server, cursor, snapshot) => {
    saveCloudState({ server: "http://127.0.0.1:1", user: ana, deviceId: "dev-1", cursor: 9, snapshot: new Map([["task:1", "h:1"]]) });
    adoptUser(user, server);
    expect(loadCloudState()).toEqual({ server, user, deviceId: "dev-1", cursor, snapshot: new Map(Object.entries(snapshot)) });
  });
});

describe("the login window's actions", () => {
  function actionsWith(stored: string) {
    const sent: string[] = [];
    vi.stubGlobal("fetch", async (url: string) => {
      sent.push(url);
      return new Response(
        JSON.stringify({ accessToken: "a", accessExpiresAt: "2999-01-01T00:00:00Z", refreshToken: "r", user: ana }),
        { status: 200 },
      );
    });
    let token: string | null = null;
    const tokens: RefreshTokenStore = { read: async () => token, write: async (v) => void (token = v || null) };
    const signedIn = vi.fn(async () => {});
    const state = { ...loadCloudState(), server: stored };
    return { actions: loginActions(state, tokens, signedIn), sent, signedIn, token: () => token };
  }

  it.each([
    ["a typed server, without its blanks", "  http://127.0.0.1:2  ", "http://127.0.0.1:3", "http://127.0.0.1:2"],
    ["the stored server when nothing is typed", "", "http://127.0.0.1:3", "http://127.0.0.1:3"],
    ["the built-in server when neither is there", " ", "", BUILT_IN_SERVER],
  ])("signs in to %s and records it", async (_name, typed, stored, used) => {
    const { actions, sent, signedIn, token } = actionsWith(stored);
    await actions.login("ana@example.com", "x", typed);
    expect(sent).toEqual([`${used}/api/auth/login`]);
    expect(loadCloudState()).toMatchObject({ server: used, user: ana });
    expect(token()).toBe("r");
    expect(signedIn).toHaveBeenCalledWith(ana);
  });

  it("turns a failure after the sign-in into a CloudError, with the session already stored", async () => {
    const { actions, signedIn } = actionsWith("http://127.0.0.1:3");
    signedIn.mockRejectedValueOnce("Command plugin:emit not found");
    const failure = actions.login("ana@example.com", "x", "");
    await expect(failure).rejects.toBeInstanceOf(CloudError);
    await expect(failure).rejects.toMatchObject({ message: "Command plugin:emit not found", status: 0 });
    expect(loadCloudState().user).toEqual(ana);
  });
});
