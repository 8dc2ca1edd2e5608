import { describe, expect, it } from "vitest";
import type { CloudEvent, MailAccount, MailAccountConfig } from "../../src/model/records";
import { defaultSettings } from "../../src/model/settings";
import { recordHash, textHash } from "../../src/model/syncHash";
import { taskRecord } from "../../src/model/taskRecord";
import type { SyncRecord } from "../../src/model/syncRecord";
import {
  accountKey,
  type Applied,
  applyRemote,
  eventKey,
  isLocallyChanged,
  mergeAccountConfigs,
  mergeMeetingEvents,
  pendingChanges,
  RecordCache,
  type Snapshot,
  snapshotOf,
  splitKey,
  syncRecords,
  type SyncedData,
} from "../../src/model/syncRecords";
import { cloudEvent as event, membersReversed as reversed, task } from "./fixtures";

const NOW = "2026-12-16T10:00:00.000Z";

function data(fields: Partial<SyncedData> = {}): SyncedData {
  return { tasks: [], settings: defaultSettings(), meetingDone: [], meetingEvents: [], accountConfigs: [], ...fields };
}

const config = (email: string, fields: Partial<MailAccountConfig> = {}): MailAccountConfig => ({
  email,
  host: "imap.example.com",
  port: 993,
  username: email,
  category: "Empresa",
  ...fields,
});

const remote = (kind: string, id: string, value: unknown, deleted = false): SyncRecord => ({
  kind,
  id,
  data: deleted ? null : value,
  deleted,
  updatedAt: NOW,
});

/** The snapshot of a device that agrees with the server on all of its data. */
const agreed = (state: SyncedData) => new Map([...syncRecords(state)].map(([key, record]) => [key, recordHash(record.data)]));

/** The snapshot with the entries of an apply laid over it. */
const over = (snapshot: Snapshot, applied: Applied) => new Map([...snapshot, ...applied.agreed]);

describe("hashes and keys", () => {
  it.each([
    ["the value true", () => recordHash(true), "lk2v39:4"],
    ["the text abc itself", () => textHash("abc"), "7aigaz:3"],
    ["the string value abc", () => recordHash("abc"), "1ekhq7f:5"],
    ["an absent value, as null", () => recordHash(undefined), textHash("null")],
    ["control characters and an unpaired surrogate", () => recordHash("\b\t\n\f\r\u0001\ud800\"\\é"), textHash('"\\b\\t\\n\\f\\r\\u0001\\ud800\\"\\\\é"')],
    ["members in the order the object holds them", () => recordHash({ b: 1, a: [true, null] }), textHash('{"b":1,"a":[true,null]}')],
  ])("%s", (_name, hash, expected) => {
    expect(hash()).toBe(expected);
  });

  it("keeps an event key of 190 units and hashes a longer one as a JSON string", () => {
    const exactly = event("u".repeat(189));
    expect(eventKey(exactly)).toBe(`${"u".repeat(189)}|`);
    const longer = event("u".repeat(150), { recurrenceId: "r".repeat(41) });
    const text = `${"u".repeat(150)}|${"r".repeat(41)}`;
    expect(eventKey(longer)).toBe(`h:${textHash(JSON.stringify(text))}`);
  });

  it("splits a key at its first colon and makes account keys in lower case without blanks", () => {
    expect(splitKey("meeting-done:t1:2026-12-16")).toEqual({ kind: "meeting-done", id: "t1:2026-12-16" });
    expect(accountKey({ email: "  Ana@Example.COM " })).toBe("ana@example.com");
  });
});

describe("records of the local data", () => {
  it("builds every kind in order, leaves out the back end's meetings and keeps the six shared settings", () => {
    const state = data({
      tasks: [task("2026-12-16", { id: "t1" }), task("2026-12-16", { id: "o1", source: "outlook" })],
      settings: { ...defaultSettings(), darkMode: true },
      meetingDone: ["m1:2026-12-15"],
      meetingEvents: [event("e1")],
      accountConfigs: [config(" Ana@Example.com ")],
    });
    const records = syncRecords(state);
    expect([...records.keys()]).toEqual([
      "task:t1",
      "settings:shared",
      "meeting-done:m1:2026-12-15",
      "meeting-event:e1|",
      "mail-account:ana@example.com",
    ]);
    expect(Object.keys(records.get("settings:shared")!.data as object)).toEqual([
      "categories",
      "workDays",
      "workStart",
      "workEnd",
      "notifyInWorkHoursOnly",
      "meetingAlertMinutes",
    ]);
    expect(records.get("meeting-done:m1:2026-12-15")!.data).toBe(true);
  });

  it("gives two tasks with one id one record, at the first one's place, holding the later one", () => {
    const first = task("2026-12-16", { id: "t1", title: "Primera" });
    const later = task("2026-12-17", { id: "t1", title: "Segunda" });
    const records = syncRecords(data({ tasks: [first, task("2026-12-16", { id: "t2" }), later] }));
    expect([...records.keys()].slice(0, 2)).toEqual(["task:t1", "task:t2"]);
    expect(records.get("task:t1")!.data).toEqual(later);
  });
});

describe("changes to push", () => {
  it("sends new and changed records in order, then deletions for records gone from here", () => {
    const kept = task("2026-12-16", { id: "kept" });
    const before = data({ tasks: [kept, task("2026-12-16", { id: "gone" })], meetingDone: ["old:2026-10-01"] });
    const snapshot = new Map([...agreed(before), ["task:deleted-elsewhere", ""]]);
    const now = data({ tasks: [{ ...kept, title: "Cambiada" }, task("2026-12-18", { id: "new" })] });
    const changes = pendingChanges(now, snapshot, NOW);
    expect(changes.map((c) => [c.kind, c.id, c.deleted])).toEqual([
      ["task", "kept", false],
      ["task", "new", false],
      ["task", "gone", true],
      ["meeting-done", "old:2026-10-01", true],
    ]);
    expect(changes.every((c) => c.updatedAt === NOW)).toBe(true);
    expect(changes[2]?.data).toBeNull();
  });

  it("finds nothing when the local data agrees with the snapshot", () => {
    const state = data({ tasks: [task("2026-12-16")], meetingEvents: [event("e1")] });
    expect(pendingChanges(state, agreed(state), NOW)).toEqual([]);
    expect(isLocallyChanged(state, agreed(state), "task", "2026-12-16")).toBe(false);
    expect(isLocallyChanged(state, new Map(), "task", "2026-12-16")).toBe(true);
  });

  it("finds the same changes with a cache of records as without one, edit after edit", () => {
    const cache = new RecordCache();
    let state = data({ tasks: [task("2026-12-16", { id: "a" }), task("2026-12-17", { id: "b" })], meetingEvents: [event("e1")], accountConfigs: [config("ana@example.com")] });
    const snapshot = agreed(state);
    const edits: ((s: SyncedData) => SyncedData)[] = [
      (s) => s,
      (s) => ({ ...s, tasks: [{ ...s.tasks[0]!, title: "Cambiada" }, s.tasks[1]!] }),
      (s) => ({ ...s, tasks: [s.tasks[1]!], meetingEvents: [{ ...s.meetingEvents[0]!, subject: "Otra" }] }),
      (s) => ({ ...s, tasks: [...s.tasks, task("2026-12-18", { id: "b" })], accountConfigs: [config("ana@example.com", { port: 143 })] }),
    ];
    for (const edit of edits) {
      state = edit(state);
      const pending = pendingChanges(state, snapshot, NOW, cache);
      expect(pending).toEqual(pendingChanges(state, snapshot, NOW));
      expect(snapshotOf(pending, cache)).toEqual(snapshotOf(pending));
      const pulled = [remote("task", "a", task("2026-12-19", { id: "a" })), remote("meeting-event", "e1|", event("e1", { subject: "Servidor" }))];
      expect(applyRemote(state, snapshot, pulled, false, cache)).toEqual(applyRemote(state, snapshot, pulled, false));
    }
  });

  it("takes the hash of the data as sent, and empty for a deletion", () => {
    expect(snapshotOf([remote("task", "a", { id: "a" }), remote("task", "b", null, true)])).toEqual(
      new Map([
        ["task:a", recordHash({ id: "a" })],
        ["task:b", ""],
      ]),
    );
  });
});

describe("applying records from the server", () => {
  const server = (id: string, title: string) => task("2026-12-20", { id, title, createdAt: "2026-12-01T00:00:00.000Z" });

  it("replaces a task and moves it to the end, normalised, with its snapshot entry", () => {
    const state = data({ tasks: [task("2026-12-16", { id: "a" }), task("2026-12-16", { id: "b" })] });
    const { recurrence: _r, completedDates: _c, ...bare } = server("a", "Del servidor");
    const snapshot = agreed(state);
    const applied = applyRemote(state, snapshot, [remote("task", "a", { ...bare, id: "ignored" })], false);
    expect(applied.data.tasks.map((t) => [t.id, t.title])).toEqual([["b", ""], ["a", "Del servidor"]]);
    expect(applied.data.tasks[1]).toMatchObject({ completedDates: [], recurrence: { freq: "none" } });
    expect(applied.agreed).toEqual(new Map([["task:a", recordHash(taskRecord(applied.data.tasks[1]!))]]));
    expect(applied.changed).toEqual(["tasks"]);
    expect(pendingChanges(applied.data, over(snapshot, applied), NOW)).toEqual([]);
  });

  it("leaves the data as it is for records it already holds, such as its own pushes pulled back", () => {
    const state = data({
      tasks: [task("2026-12-16", { id: "a" }), task("2026-12-17", { id: "b" })],
      meetingDone: ["m:2026-12-16"],
      meetingEvents: [event("e1")],
      accountConfigs: [config("ana@example.com")],
    });
    const records = [
      remote("task", "a", taskRecord(state.tasks[0]!)),
      remote("settings", "shared", { workStart: state.settings.workStart }),
      remote("meeting-done", "m:2026-12-16", true),
      remote("meeting-done", "gone:2026-12-01", null, true),
      remote("meeting-event", "e1|", event("e1")),
      remote("mail-account", "ana@example.com", config("ana@example.com")),
    ];
    // A first synchronisation on this device: the server's records are taken whatever the snapshot.
    for (const force of [false, true]) {
      const snapshot = force ? new Map<string, string>() : agreed(state);
      const applied = applyRemote(state, snapshot, records, force);
      expect(applied.changed).toEqual([]);
      expect(applied.data).toEqual(state);
      expect(applied.data.tasks).toBe(state.tasks);
      expect(applied.agreed.get("task:a")).toBe(agreed(state).get("task:a"));
      expect(applied.agreed.get("meeting-done:gone:2026-12-01")).toBe("");
      expect(pendingChanges(applied.data, over(snapshot, applied), NOW).map((c) => c.id)).toEqual(force ? ["b"] : []);
    }
  });

  it("skips a record changed here and not yet pushed, unless forced", () => {
    const state = data({ tasks: [task("2026-12-16", { id: "a", title: "Local" })] });
    const records = [remote("task", "a", server("a", "Servidor"))];
    const skipped = applyRemote(state, new Map(), records, false);
    expect(skipped.data).toBe(state);
    expect(skipped.changed).toEqual([]);
    const forced = applyRemote(state, new Map(), records, true);
    expect(forced.data.tasks.map((t) => t.title)).toEqual(["Servidor"]);
  });

  it("skips an edit from elsewhere of a task deleted here", () => {
    const before = data({ tasks: [task("2026-12-16", { id: "a" })] });
    const applied = applyRemote(data(), agreed(before), [remote("task", "a", server("a", "Editada"))], false);
    expect(applied.data.tasks).toEqual([]);
    expect(pendingChanges(applied.data, over(agreed(before), applied), NOW).map((c) => [c.id, c.deleted])).toEqual([["a", true]]);
  });

  it("records a deletion of something absent here as known deleted, and pushes nothing for it", () => {
    const state = data();
    const applied = applyRemote(state, agreed(state), [remote("task", "x", null, true)], false);
    expect(applied.agreed.get("task:x")).toBe("");
    expect(pendingChanges(applied.data, over(agreed(state), applied), NOW)).toEqual([]);
  });

  it("lays only the six shared settings over the local ones, and ignores a deleted or foreign settings record", () => {
    const state = data({ settings: { ...defaultSettings(), darkMode: true } });
    const snapshot = agreed(state);
    const applied = applyRemote(
      state,
      snapshot,
      [
        remote("settings", "shared", { workStart: "07:30", darkMode: false, alarmSound: "Otro" }),
        remote("settings", "shared", null, true),
        remote("settings", "other", { workEnd: "20:00" }),
      ],
      false,
    );
    expect(applied.data.settings).toMatchObject({ workStart: "07:30", darkMode: true, alarmSound: "Alarm01", workEnd: "17:00" });
    expect([...applied.agreed.keys()].filter((key) => key.startsWith("settings:"))).toEqual(["settings:shared"]);
    expect(applied.agreed.get("settings:shared")).not.toBe(snapshot.get("settings:shared"));
  });

  it("adds and removes meeting-done marks, events by event key and configs by account key", () => {
    const state = data({ meetingDone: ["m1:2026-12-15"], meetingEvents: [event("e1")], accountConfigs: [config("ana@example.com")] });
    const applied = applyRemote(
      state,
      agreed(state),
      [
        remote("meeting-done", "m1:2026-12-15", null, true),
        remote("meeting-done", "m2:2026-12-16", true),
        remote("meeting-event", "e1|", null, true),
        remote("meeting-event", "e2|", event("e2")),
        remote("mail-account", "ana@example.com", config("Ana@example.com", { category: "Casa" })),
        remote("calendar", "x", {}),
      ],
      false,
    );
    expect(applied.data.meetingDone).toEqual(["m2:2026-12-16"]);
    expect(applied.data.meetingEvents.map((e) => e.uid)).toEqual(["e2"]);
    expect(applied.data.accountConfigs).toEqual([config("Ana@example.com", { category: "Casa" })]);
    expect(applied.agreed.has("calendar:x")).toBe(false);
    expect(pendingChanges(applied.data, over(agreed(state), applied), NOW)).toEqual([]);
  });

  it.each([
    ["a task without a title", remote("task", "t", { dueAt: "2026-12-16", status: "pending" })],
    ["a task whose progress is a text", remote("task", "t", { ...task("2026-12-16"), progress: "50" })],
    ["a task with a null recurrence", remote("task", "t", { ...task("2026-12-16"), recurrence: null })],
    ["an event without a start", remote("meeting-event", "e|", { uid: "e", subject: "x" })],
    ["an event whose sequence is a text", remote("meeting-event", "e|", { ...event("e"), sequence: "1" })],
    ["settings with a text for the minutes", remote("settings", "shared", { meetingAlertMinutes: "15" })],
    ["a config without an e-mail", remote("mail-account", "x", { host: "h", port: 993 })],
  ])("drops %s and counts it", (_name, record) => {
    const state = data();
    const applied = applyRemote(state, agreed(state), [record], true);
    expect(applied).toMatchObject({ data: state, changed: [], dropped: 1 });
  });
});

describe("merges with the back end's data", () => {
  const account = (email: string, fields: Partial<MailAccount> = {}): MailAccount => ({
    id: email,
    email,
    host: "imap.example.com",
    port: 993,
    username: email,
    category: "Empresa",
    enabled: true,
    lastSync: null,
    lastError: null,
    uidValidity: null,
    lastUid: null,
    ...fields,
  } as unknown as MailAccount);

  it("lays the exported events over the local ones by key and keeps the others", () => {
    const local = [event("a"), event("b", { subject: "Antes" })];
    expect(mergeMeetingEvents(local, [event("b", { subject: "Después" }), event("c")]).map((e) => [e.uid, e.subject])).toEqual([
      ["a", "Revisión"],
      ["b", "Después"],
      ["c", "Revisión"],
    ]);
  });

  it("returns the very same lists when only the order differs", () => {
    const events = [event("a"), event("b")];
    expect(mergeMeetingEvents(events, [events[1]!, events[0]!])).toBe(events);
    const configs = [config("a@x.com"), config("b@x.com")];
    expect(mergeAccountConfigs(configs, [account("b@x.com"), account("a@x.com")])).toBe(configs);
  });

  it("sets the back end's accounts in place or at the end, drops removed e-mails and skips blank ones", () => {
    const local = [config("keep@x.com"), config("Ana@X.com", { category: "Vieja" }), config("gone@x.com")];
    const merged = mergeAccountConfigs(local, [account(" ana@x.com ", { category: "Nueva" }), account("  "), account("new@x.com")], [" GONE@x.com"]);
    expect(merged.map((c) => [c.email, c.category])).toEqual([
      ["keep@x.com", "Empresa"],
      ["ana@x.com", "Nueva"],
      ["new@x.com", "Empresa"],
    ]);
    expect(Object.keys(merged[1]!)).toEqual(["email", "host", "port", "username", "category"]);
  });
});

describe("records that differ only in the order of their members", () => {
  const weekly = event("a", { recurrence: { freq: "weekly", interval: 1, weekdays: [1, 3], end: "never" } as CloudEvent["recurrence"] });
  const settings = { ...defaultSettings(), categories: [{ id: "c1", name: "Empresa", color: "#2563eb", icon: "briefcase" }] };

  it.each([
    ["events held as the back end writes them, pulled in another order", [weekly, event("b")], [reversed(weekly), reversed(event("b"))]],
    ["events held in another order, exported as the back end writes them", [reversed(weekly), reversed(event("b"))], [weekly, event("b")]],
  ])("%s: the pull changes nothing, the mail run keeps the very same list and nothing is pushed", (_name, held, other) => {
    const state = data({ meetingEvents: held, settings });
    const snapshot = agreed(state);
    const pulled = applyRemote(state, snapshot, other.map((e) => remote("meeting-event", eventKey(e), e)), false);
    expect(pulled).toMatchObject({ data: state, changed: [] });
    expect(over(snapshot, pulled)).toEqual(snapshot);
    expect(mergeMeetingEvents(held, other)).toBe(held);
    expect(pendingChanges(state, snapshot, NOW)).toEqual([]);
  });

  it("a settings record whose categories come in another member order changes nothing", () => {
    const state = data({ settings });
    const shared = syncRecords(state).get("settings:shared")!.data;
    expect(applyRemote(state, agreed(state), [remote("settings", "shared", reversed(shared))], false).changed).toEqual([]);
  });

  it("mail accounts whose configs are held in another member order merge into the very same list", () => {
    const configs = [reversed(config("a@x.com"))];
    expect(mergeAccountConfigs(configs, [{ ...config("a@x.com"), id: "1", enabled: true } as unknown as MailAccount])).toBe(configs);
  });
});
