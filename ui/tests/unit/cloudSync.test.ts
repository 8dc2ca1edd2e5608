import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { PullResponse, PushResponse } from "../../src/cloud/client";
import { CloudSync, type HubConnection, type SyncClient, type SyncedStore } from "../../src/cloud/cloudSync";
import { CLOUD_JOURNAL_KEY, CLOUD_STATE_KEY, CloudStateWriter, loadCloudState, type CloudState } from "../../src/cloud/cloudState";
import { CloudError, SessionExpired } from "../../src/cloud/errors";
import { defaultSettings } from "../../src/model/settings";
import type { SyncRecord } from "../../src/model/syncRecord";
import { recordKey, type SyncedData } from "../../src/model/syncRecords";
import { MemoryStorage, task } from "./fixtures";

// Hundreds of records go through hashing here: give a loaded machine time.
vi.setConfig({ testTimeout: 30_000 });

const ana = { id: "u1", email: "ana@example.com", displayName: "Ana" };

/** The service's side: records with a change counter, rejections and failures a test sets. */
class FakeService {
  seq = 0;
  records = new Map<string, SyncRecord & { seq: number }>();
  refuse = new Set<string>();
  pushes: SyncRecord[][] = [];
  pulls = 0;
  down = false;
  expired = false;
  failPushNumber = 0;
  /** Record ids whose push the service refuses whole, as too large. */
  tooLarge = new Set<string>();
  failPullNumber = 0;
  /** Called with the pull's number once its page is made. */
  afterPage: ((pull: number) => void) | undefined;
  hold: Promise<void> | undefined;

  put(record: SyncRecord): void {
    this.records.set(recordKey(record.kind, record.id), { ...record, seq: ++this.seq });
  }
  private check(): void {
    if (this.expired) throw new SessionExpired();
    if (this.down) throw new CloudError("Sin conexión con el servidor.", 0);
  }
  async pull(cursor: number): Promise<PullResponse> {
    this.pulls += 1;
    if (this.hold) await this.hold;
    this.check();
    if (this.failPullNumber === this.pulls) throw new CloudError("Sin conexión con el servidor.", 0);
    const newer = [...this.records.values()].filter((r) => r.seq > cursor).sort((a, b) => a.seq - b.seq);
    const page = newer.slice(0, 500);
    this.afterPage?.(this.pulls);
    return {
      items: page.map(({ seq: _s, ...r }) => r),
      cursor: page.length ? page[page.length - 1]!.seq : Math.max(cursor, this.seq),
      hasMore: newer.length > page.length,
    };
  }
  async push(_device: string, items: SyncRecord[]): Promise<PushResponse> {
    this.pushes.push(items);
    this.check();
    if (items.some((item) => this.tooLarge.has(item.id))) {
      throw new CloudError("El registro ocupa demasiados bytes.", 413, "record_too_large");
    }
    if (this.failPushNumber === this.pushes.length) throw new CloudError("Sin conexión con el servidor.", 0);
    const rejected: SyncRecord[] = [];
    for (const item of items) {
      const key = recordKey(item.kind, item.id);
      if (this.refuse.has(key)) {
        const stored = this.records.get(key);
        rejected.push(stored ? { ...stored } : { kind: item.kind, id: item.id, data: null, deleted: true, updatedAt: "" });
      } else this.put(item);
    }
    return { rejected };
  }
}

class FakeHub implements HubConnection {
  handlers = new Map<string, (...args: unknown[]) => void>();
  reconnected = () => {};
  closed = () => {};
  started = 0;
  stopped = 0;
  constructor(private readonly fails: boolean) {}
  on(method: string, handler: (...args: unknown[]) => void) {
    this.handlers.set(method, handler);
  }
  onreconnected(handler: () => void) {
    this.reconnected = handler;
  }
  onclose(handler: () => void) {
    this.closed = handler;
  }
  async start() {
    this.started += 1;
    if (this.fails) throw new Error("no hub");
  }
  async stop() {
    this.stopped += 1;
  }
}

function memoryStore(initial: Partial<SyncedData> = {}): SyncedStore & { data: SyncedData } {
  const store = {
    data: { tasks: [], settings: defaultSettings(), meetingDone: [], meetingEvents: [], accountConfigs: [], ...initial },
    get: () => store.data,
    set: (parts: Partial<SyncedData>) => void (store.data = { ...store.data, ...parts }),
  };
  return store;
}

let service: FakeService;
let hubs: FakeHub[];
let hubFails: boolean;
let storage: MemoryStorage;
let ownerCleared: number;
let logouts: number;
let hasToken: boolean;

function controller(store: SyncedStore, state: Partial<CloudState> = {}) {
  const client: SyncClient = {
    hubUrl: "http://127.0.0.1:1/hubs/sync",
    hasSession: async () => hasToken,
    accessToken: async () => "a",
    pull: (cursor) => service.pull(cursor),
    push: (device, items) => service.push(device, items),
    logout: async () => void (logouts += 1),
    changePassword: async () => {},
    deleteAccount: async (password) => {
      if (password !== "buena") throw new CloudError("La contraseña no es correcta.", 400);
    },
  };
  const sync = new CloudSync({
    client,
    store,
    hub: () => {
      const hub = new FakeHub(hubFails);
      hubs.push(hub);
      return hub;
    },
    cloudState: { server: "http://127.0.0.1:1", user: ana, deviceId: "here", cursor: 0, snapshot: new Map(), ...state },
    stateWriter: new CloudStateWriter(),
    clearDataOwner: () => void (ownerCleared += 1),
    now: () => Date.now(),
  });
  return sync;
}

const remoteTask = (id: string, title: string): SyncRecord => ({
  kind: "task",
  id,
  data: task("2026-12-20", { id, title }),
  deleted: false,
  updatedAt: "2026-12-16T09:00:00.000Z",
});

/** Lets every promise and timer due by now run. */
const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers({ now: Date.parse("2026-12-16T10:00:00Z") });
  service = new FakeService();
  hubs = [];
  hubFails = false;
  storage = new MemoryStorage();
  globalThis.localStorage = storage;
  ownerCleared = 0;
  logouts = 0;
  hasToken = true;
});
afterEach(() => vi.useRealTimers());

describe("start", () => {
  it("on a first sync takes every server record over the local one, then pushes the local-only ones", async () => {
    service.put(remoteTask("shared", "Del servidor"));
    const store = memoryStore({ tasks: [task("2026-12-16", { id: "shared", title: "Local" }), task("2026-12-16", { id: "mine" })] });
    const sync = controller(store);
    expect(sync.current).toMatchObject({ status: "connecting", signedIn: true });
    await sync.begin();
    await sync.started;
    expect(store.data.tasks.map((t) => [t.id, t.title])).toEqual([["mine", ""], ["shared", "Del servidor"]]);
    expect(service.pushes.flat().map((r) => recordKey(r.kind, r.id))).toEqual(["task:mine", "settings:shared"]);
    expect(sync.current).toMatchObject({ status: "synced", error: "", pending: 0, lastSync: Date.now() });
    expect(hubs).toHaveLength(1);
    expect(hubs[0]!.started).toBe(1);
    expect(loadCloudState().cursor).toBe(1);
    sync.dispose();
  });

  it("says the session expired, without a request, when the refresh token is gone", async () => {
    hasToken = false;
    const sync = controller(memoryStore());
    await sync.begin();
    expect(sync.current).toMatchObject({ status: "expired", signedIn: false, error: "" });
    expect(service.pulls).toBe(0);
    sync.dispose();
  });
});

/** A controller that has finished its first sync. */
async function running(store = memoryStore()) {
  const sync = controller(store);
  await sync.begin();
  await sync.started;
  service.pushes = [];
  return sync;
}

/** A store that counts the changes handed to it. */
function countingStore(initial: Partial<SyncedData> = {}) {
  const store = memoryStore(initial);
  const counted = Object.assign(store, { sets: 0 });
  const set = store.set;
  counted.set = (parts) => {
    counted.sets += 1;
    set(parts);
  };
  return counted;
}

describe("pulls", () => {
  it("hand every page of a pull to the data as one change, and keep the pages before a failure", async () => {
    const store = countingStore();
    const sync = await running(store);
    for (let i = 0; i < 1_200; i++) service.put(remoteTask(`r${i}`, `Remota ${i}`));
    store.sets = 0;
    const pulls = service.pulls;
    // A record changed again while the pull is under way comes in two pages: the later one stands.
    service.afterPage = (pull) => pull === pulls + 1 && service.put(remoteTask("r5", "Remota 5, otra vez"));
    await sync.syncNow();
    service.afterPage = undefined;
    expect(service.pulls - pulls).toBe(3);
    expect(store.sets).toBe(1);
    expect(store.data.tasks).toHaveLength(1_200);
    expect(store.data.tasks.find((t) => t.id === "r5")!.title).toBe("Remota 5, otra vez");
    expect(loadCloudState().cursor).toBe(service.seq);

    for (let i = 0; i < 1_100; i++) service.put(remoteTask(`s${i}`, `Segunda ${i}`));
    service.failPullNumber = service.pulls + 3;
    store.sets = 0;
    const stored = loadCloudState();
    await sync.syncNow();
    expect(sync.current).toMatchObject({ status: "offline", error: "Sin conexión con el servidor." });
    expect(store.sets).toBe(1);
    expect(store.data.tasks).toHaveLength(2_200);
    // Not written yet: the next write of the cloud state takes the cursor the pages reached.
    expect(loadCloudState()).toEqual(stored);
    service.failPullNumber = 0;
    await sync.syncNow();
    expect(store.data.tasks).toHaveLength(2_300);
    expect(sync.current.status).toBe("synced");
    sync.dispose();
  });

  it("tells its listeners only of views that changed", async () => {
    const sync = await running(memoryStore());
    const views = [sync.current];
    sync.subscribe(() => views.push(sync.current));
    await sync.syncNow();
    await sync.syncNow();
    expect(views.map((view) => view.status)).toEqual(["synced", "syncing", "synced", "syncing", "synced"]);
    sync.dispose();
  });
});

describe("pushes", () => {
  it("pushes once, 800 ms after the last of several changes", async () => {
    const store = memoryStore();
    const sync = await running(store);
    for (const id of ["a", "b", "c"]) {
      store.set({ tasks: [...store.data.tasks, task("2026-12-16", { id })] });
      sync.dataChanged();
      await vi.advanceTimersByTimeAsync(500);
    }
    expect(service.pushes).toEqual([]);
    await vi.advanceTimersByTimeAsync(300);
    expect(service.pushes.map((slice) => slice.map((r) => r.id))).toEqual([["a", "b", "c"]]);
    expect(sync.current.status).toBe("synced");
    sync.dispose();
  });

  it("sends each change with the time it was made, however much later it goes up, across a new start of the page", async () => {
    const store = memoryStore({ tasks: [task("2026-12-16", { id: "kept" })] });
    const sync = await running(store);
    service.down = true;
    const edit = (id: string, title: string) => {
      store.set({ tasks: [...store.data.tasks.filter((t) => t.id !== id), task("2026-12-16", { id, title })] });
      sync.dataChanged();
    };
    edit("a", "Del móvil");
    const madeAt = new Date(Date.now()).toISOString();
    await vi.advanceTimersByTimeAsync(60_000);
    edit("b", "Otra");
    const otherAt = new Date(Date.now()).toISOString();
    await vi.advanceTimersByTimeAsync(120_000);
    sync.dispose();

    // The page starts again ten minutes later, and the server answers.
    await vi.advanceTimersByTimeAsync(600_000);
    service.down = false;
    service.pushes = [];
    const again = controller(store, loadCloudState());
    await again.begin();
    await again.started;
    const sent = new Map(service.pushes.flat().map((record) => [record.id, record.updatedAt]));
    expect(sent).toEqual(new Map([["a", madeAt], ["b", otherAt]]));

    // Once agreed, the times are gone; a new version is stamped when it is made.
    expect(storage.getItem("quorvel.cloud-edits")).toBeNull();
    service.pushes = [];
    edit("a", "Del móvil, otra vez");
    await again.syncNow();
    expect(service.pushes.flat().map((record) => [record.id, record.updatedAt])).toEqual([["a", new Date(Date.now()).toISOString()]]);
    again.dispose();
  });

  it("sends 401 changes in slices of 400 and 1, and then shows none pending", async () => {
    const store = memoryStore();
    const sync = await running(store);
    store.set({ tasks: Array.from({ length: 401 }, (_, i) => task("2026-12-16", { id: `t${i}` })) });
    await sync.syncNow();
    expect(service.pushes.map((slice) => slice.length)).toEqual([400, 1]);
    expect(sync.current).toMatchObject({ status: "synced", pending: 0 });
    // Once the push is over, the whole record holds every slice, with no journal beside it.
    expect(Object.keys(JSON.parse(storage.getItem(CLOUD_STATE_KEY)!).snapshot)).toHaveLength(402);
    expect(storage.getItem(CLOUD_JOURNAL_KEY)).toBeNull();
    sync.dispose();
  });

  it("sets aside a change the server refuses for its size, pushes the rest and says so; a new version of it goes up", async () => {
    const store = memoryStore();
    const sync = await running(store);
    service.tooLarge.add("t5");
    store.set({ tasks: Array.from({ length: 8 }, (_, i) => task("2026-12-16", { id: `t${i}` })) });
    await sync.syncNow();
    // Halves down to the record: 8, then 4 + 4, then 2 + 2 of the second half, then 1 + 1.
    expect(service.pushes.map((slice) => slice.map((r) => r.id).join(","))).toEqual([
      "t0,t1,t2,t3,t4,t5,t6,t7",
      "t0,t1,t2,t3",
      "t4,t5,t6,t7",
      "t4,t5",
      "t4",
      "t5",
      "t6,t7",
    ]);
    expect([...service.records.keys()].filter((key) => key.startsWith("task:")).sort()).toEqual(["task:t0", "task:t1", "task:t2", "task:t3", "task:t4", "task:t6", "task:t7"]);
    expect(sync.current).toMatchObject({
      status: "synced",
      pending: 0,
      error: "Un cambio es demasiado grande para la nube y no se subió; los demás sí.",
    });
    // Not sent again as it is.
    service.pushes = [];
    await sync.syncNow();
    expect(service.pushes).toEqual([]);
    // A new version of it is tried again, and taken once the service takes it.
    service.tooLarge.clear();
    store.set({ tasks: store.data.tasks.map((t) => (t.id === "t5" ? { ...t, title: "Más corta" } : t)) });
    await sync.syncNow();
    expect(service.pushes.map((slice) => slice.map((r) => r.id))).toEqual([["t5"]]);
    expect(sync.current).toMatchObject({ status: "synced", pending: 0, error: "" });
    sync.dispose();
  });

  it("sends an edit made while its push was on its way in a second round", async () => {
    const store = memoryStore();
    const sync = await running(store);
    store.set({ tasks: [task("2026-12-16", { id: "a", title: "Primera" })] });
    const push = service.push.bind(service);
    service.push = async (device, items) => {
      const answer = await push(device, items);
      if (service.pushes.length === 1) store.set({ tasks: [{ ...store.data.tasks[0]!, title: "Segunda" }] });
      return answer;
    };
    await sync.syncNow();
    expect(service.pushes.map((slice) => slice.map((r) => (r.data as { title: string }).title))).toEqual([["Primera"], ["Segunda"]]);
    expect(sync.current).toMatchObject({ status: "synced", pending: 0 });
    sync.dispose();
  });

  it("keeps the accepted slice when the next one fails, and shows the changes still unsent", async () => {
    const store = memoryStore();
    const sync = await running(store);
    store.set({ tasks: Array.from({ length: 401 }, (_, i) => task("2026-12-16", { id: `t${i}` })) });
    service.failPushNumber = 2;
    await sync.syncNow();
    expect(sync.current).toMatchObject({ status: "offline", error: "Sin conexión con el servidor.", pending: 1 });
    // What a page loaded now would find: the first slice agreed, the second still to send.
    expect([...loadCloudState().snapshot.keys()].filter((key) => key.startsWith("task:"))).toHaveLength(400);
    service.failPushNumber = 0;
    await sync.syncNow();
    expect(sync.current).toMatchObject({ status: "synced", pending: 0 });
    sync.dispose();
  });

  it("takes the server's version of a refused record, and stops when a refusal cannot be applied", async () => {
    service.put(remoteTask("a", "Servidor"));
    const store = memoryStore();
    const sync = await running(store);
    store.set({ tasks: [{ ...store.data.tasks[0]!, title: "Local" }], meetingDone: [] });
    service.refuse.add("task:a");
    await sync.syncNow();
    expect(store.data.tasks.map((t) => t.title)).toEqual(["Servidor"]);
    expect(sync.current.pending).toBe(0);

    // A refusal of a kind this device does not know changes nothing: the rounds stop at once.
    service.refuse.add("task:b");
    service.put({ kind: "task", id: "b", data: { nope: true }, deleted: false, updatedAt: "" });
    service.pushes = [];
    store.set({ tasks: [...store.data.tasks, task("2026-12-16", { id: "b" })] });
    await sync.syncNow();
    expect(service.pushes).toHaveLength(1);
    expect(sync.current.pending).toBe(1);
    sync.dispose();
  });
});

describe("the hub", () => {
  it("syncs on another device's newer cursor and on a reconnection, and not on its own or an older one", async () => {
    const sync = await running();
    const changes = hubs[0]!.handlers.get("changes")!;
    const pulls = service.pulls;
    changes({ deviceId: "here", cursor: 99 });
    changes({ deviceId: "other", cursor: 0 });
    await settle();
    expect(service.pulls).toBe(pulls);
    changes({ deviceId: "other", cursor: 99 });
    await settle();
    expect(service.pulls).toBe(pulls + 1);
    hubs[0]!.reconnected();
    await settle();
    expect(service.pulls).toBe(pulls + 2);
    sync.dispose();
  });

  it("joins the messages that come while a sync waits in the queue into that one sync", async () => {
    const sync = await running();
    const changes = hubs[0]!.handlers.get("changes")!;
    const pulls = service.pulls;
    let release = () => {};
    service.hold = new Promise((resolve) => (release = resolve));
    changes({ deviceId: "other", cursor: 50 });
    await settle();
    // The first sync's pull is on its way: the next messages make one sync more, not one each.
    for (const cursor of [51, 52, 53]) changes({ deviceId: "other", cursor });
    service.hold = undefined;
    release();
    await settle();
    expect(service.pulls - pulls).toBe(2);
    expect(sync.current.status).toBe("synced");
    sync.dispose();
  });

  it("builds a new connection 60 s after a close and 30 s after a failed start", async () => {
    const sync = await running();
    hubFails = true;
    hubs[0]!.closed();
    await vi.advanceTimersByTimeAsync(59_999);
    expect(hubs).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(hubs).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(29_999);
    expect(hubs).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(hubs).toHaveLength(3);
    sync.dispose();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(hubs).toHaveLength(3);
  });
});

describe("after a failure", () => {
  it("tries again after 2, 4, 8, 16, 32 and then every 60 s, and starts short again once the server answers", async () => {
    const sync = await running();
    service.down = true;
    await sync.syncNow();
    expect(sync.current.status).toBe("offline");
    const pullsAt = (waits: number[]) => {
      const seen: number[] = [];
      return (async () => {
        for (const wait of waits) {
          const before = service.pulls;
          await vi.advanceTimersByTimeAsync(wait - 1);
          seen.push(service.pulls - before);
          await vi.advanceTimersByTimeAsync(1);
          seen.push(service.pulls - before);
        }
        return seen;
      })();
    };
    // Nothing before each wait is over, one pull when it is.
    expect(await pullsAt([2_000, 4_000, 8_000, 16_000, 32_000, 60_000, 60_000])).toEqual([0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1]);
    service.down = false;
    await vi.advanceTimersByTimeAsync(60_000);
    expect(sync.current.status).toBe("synced");
    // Synced: no more tries (until the five-minute sync, 300 s from the start); a new failure waits
    // 2 s again.
    const pulls = service.pulls;
    await vi.advanceTimersByTimeAsync(50_000);
    expect(service.pulls).toBe(pulls);
    service.down = true;
    sync.online();
    await settle();
    expect(await pullsAt([2_000])).toEqual([0, 1]);
    sync.dispose();
  });

  it("tries at once when asked, and a sign-out or an expired session ends the tries", async () => {
    const sync = await running();
    service.down = true;
    sync.online();
    await settle();
    await vi.advanceTimersByTimeAsync(2_000 + 4_000 + 8_000);
    expect(sync.current.status).toBe("offline");
    service.down = false;
    const pulls = service.pulls;
    await sync.syncNow();
    expect(service.pulls).toBe(pulls + 1);
    expect(sync.current.status).toBe("synced");

    service.down = true;
    sync.online();
    await settle();
    service.expired = true;
    await vi.advanceTimersByTimeAsync(2_000);
    expect(sync.current.status).toBe("expired");
    const afterExpiry = service.pulls;
    await vi.advanceTimersByTimeAsync(300_000);
    expect(service.pulls).toBe(afterExpiry);
    sync.dispose();
  });

  it("builds the hub connection that waits after a failed start as soon as a sync reaches the server", async () => {
    const sync = await running();
    hubFails = true;
    hubs[0]!.closed();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(hubs).toHaveLength(2);
    hubFails = false;
    await sync.syncNow();
    expect(hubs).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(hubs).toHaveLength(3);
    sync.dispose();
  });
});

describe("the end of a session", () => {
  it("stops at an expired session: status, hub, and no debounced push afterwards", async () => {
    const store = memoryStore();
    const sync = await running(store);
    store.set({ tasks: [task("2026-12-16", { id: "late" })] });
    sync.dataChanged();
    service.expired = true;
    await sync.syncNow();
    expect(sync.current).toMatchObject({ status: "expired", signedIn: false, error: "Tu sesión expiró. Inicia sesión de nuevo." });
    expect(hubs[0]!.stopped).toBe(1);
    service.expired = false;
    await vi.advanceTimersByTimeAsync(1_000);
    expect(service.pushes).toEqual([]);
    sync.dispose();
  });

  it("pushes before logging out, and asks before losing changes it could not send", async () => {
    const store = memoryStore({ settings: { ...defaultSettings(), darkMode: true } });
    const sync = await running(store);
    store.set({ tasks: [task("2026-12-16", { id: "unsent" })] });
    service.down = true;
    const asked: number[] = [];
    expect(await sync.logout((count) => (asked.push(count), false))).toBe(false);
    expect(asked).toEqual([1]);
    expect(sync.current.signedIn).toBe(true);
    expect(await sync.logout(() => true)).toBe(true);
    expect(store.data.tasks).toEqual([]);
    expect(store.data.settings.darkMode).toBe(true);
    expect(JSON.parse(storage.getItem(CLOUD_STATE_KEY)!)).toMatchObject({ user: null, cursor: 0, snapshot: {}, deviceId: "here" });
    expect(storage.getItem(CLOUD_JOURNAL_KEY)).toBeNull();
    expect({ ownerCleared, logouts }).toEqual({ ownerCleared: 1, logouts: 1 });
    expect(sync.current).toMatchObject({ status: "signed-out", user: null, signedIn: false });
    sync.dispose();
  });

  it("keeps everything after a refused account deletion, and drops a page that arrives after one", async () => {
    const store = memoryStore({ tasks: [task("2026-12-16", { id: "mine" })] });
    const sync = await running(store);
    await expect(sync.deleteAccount("mala")).rejects.toMatchObject({ message: "La contraseña no es correcta." });
    expect(sync.current.signedIn).toBe(true);
    let release = () => {};
    service.hold = new Promise((resolve) => (release = resolve));
    service.put(remoteTask("new", "Llega tarde"));
    const syncing = sync.syncNow();
    await settle();
    await sync.deleteAccount("buena");
    release();
    await syncing;
    expect(store.data.tasks).toEqual([]);
    expect(logouts).toBe(0);
    expect(sync.current.status).toBe("signed-out");
    sync.dispose();
  });
});
