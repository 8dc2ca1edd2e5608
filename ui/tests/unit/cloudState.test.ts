import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { loginActions } from "../../src/cloud/authActions";
import { adoptUser, CLOUD_STATE_KEY, DATA_OWNER_KEY, loadCloudState, saveCloudState } from "../../src/cloud/cloudState";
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
    expect(state).toMatchObject({ server: BUILT_IN_SERVER, user: null, cursor: 0, snapshot: {} });
    expect(state.deviceId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  it("keeps a made-up device id only from the next write on, and writes members in order", () => {
    const first = loadCloudState();
    expect(loadCloudState().deviceId).not.toBe(first.deviceId);
    saveCloudState({ ...first, snapshot: { "task:1": "abc:1" }, cursor: 4 });
    expect(loadCloudState().deviceId).toBe(first.deviceId);
    expect(Object.keys(JSON.parse(storage.getItem(CLOUD_STATE_KEY)!))).toEqual(["server", "user", "deviceId", "cursor", "snapshot"]);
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
    saveCloudState({ server: "http://127.0.0.1:1", user: ana, deviceId: "dev-1", cursor: 9, snapshot: { "task:1": "h:1" } });
    adoptUser(user, server);
    expect(loadCloudState()).toEqual({ server, user, deviceId: "dev-1", cursor, snapshot });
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
