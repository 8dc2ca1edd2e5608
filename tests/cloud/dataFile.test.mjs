// The service's files: records kept as a log that pushes only append to, read back in order at
// start (lines longer than one read of the file included), the state of an older service that held
// its records in cloud.json, and a log whose last line was cut short.
import assert from "node:assert/strict";
import { appendFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, it } from "node:test";
import { DATA_FILE, RECORDS_FILE, openData } from "./dataFile.mjs";
import { SyncStore } from "./syncStore.mjs";

let dir;
beforeEach(() => (dir = mkdtempSync(join(tmpdir(), "quorvel-cloud-data-"))));
afterEach(() => rmSync(dir, { recursive: true, force: true }));

function syncStore() {
  const stored = openData(dir);
  return new SyncStore({ ...stored, clock: () => Date.parse("2026-12-16T10:00:00Z") });
}
const task = (id, title) => ({ kind: "task", id, data: { id, title }, deleted: false, updatedAt: "2026-12-16T10:00:00.000Z" });
const logLines = () => readFileSync(join(dir, RECORDS_FILE), "utf8").split("\n").filter(Boolean).length;
const titles = (store, user) => store.pull(user, 0, 500).items.map((item) => (item.deleted ? `${item.id} deleted` : item.data.title));

describe("the data folder", () => {
  it("appends what each push stores, and reads the last version of every record after a restart", () => {
    const store = syncStore();
    store.push("u1", "d", [task("a", "A"), task("b", "B")]);
    store.push("u1", "d", [task("a", "A2"), { kind: "task", id: "b", data: null, deleted: true }]);
    store.push("u2", "d", [task("c", "C")]);
    store.push("u1", "d", [task("a", "A2")]); // the same again: nothing stored
    assert.equal(logLines(), 5);
    assert.doesNotMatch(readFileSync(join(dir, RECORDS_FILE), "utf8").split("\n")[0], /A2/);
    store.forget("u2");

    const again = syncStore();
    assert.deepEqual(titles(again, "u1"), ["A2", "b deleted"]);
    assert.deepEqual(titles(again, "u2"), []);
    // The cursor goes on from where it was.
    assert.equal(again.push("u1", "d", [task("e", "E")]).cursor, 5);
    // Read at start, the log keeps only the last version of each record.
    assert.equal(logLines(), 3);
  });

  it("writes the log anew once it holds many more lines than records", () => {
    const store = syncStore();
    for (let i = 0; i < 1_100; i++) store.push("u1", "d", [task("same", `Versión ${i}`)]);
    assert.ok(logLines() < 1_100, `${logLines()} lines for one record`);
    assert.deepEqual(titles(syncStore(), "u1"), ["Versión 1099"]);
  });

  it("takes the records of an older cloud.json into the log, and leaves out a last line cut short", () => {
    const record = { ...task("old", "Antigua"), deviceId: "d", seq: 7 };
    writeFileSync(join(dir, DATA_FILE), JSON.stringify({ users: {}, refreshTokens: {}, codes: {}, mail: {}, sync: { u1: { seq: 7, records: { "task:old": record } } } }));
    syncStore();
    assert.equal(JSON.parse(readFileSync(join(dir, DATA_FILE), "utf8")).sync, undefined);
    appendFileSync(join(dir, RECORDS_FILE), '{"user":"u1","record":{"kind":"ta');
    const store = syncStore();
    assert.deepEqual(titles(store, "u1"), ["Antigua"]);
    assert.equal(store.push("u1", "d", [task("new", "Nueva")]).cursor, 8);
  });

  it("reads back lines longer than its reading chunk, and characters of several bytes cut by one", () => {
    const store = new SyncStore({ ...openData(dir), clock: () => Date.parse("2026-12-16T10:00:00Z"), limits: { maxRecordDepth: 64, maxRecordBytes: 8 << 20, pageBytes: 64 << 20 } });
    // Lines of 0.7 to 1.3 MB of two- and three-byte characters: the log is read in chunks of 1 MiB.
    const long = ["é".repeat(650_001), "a", "ñ".repeat(350_003), "€".repeat(300_007)];
    store.push("u1", "d", long.map((title, i) => task(`t${i}`, title)));
    const bytes = readFileSync(join(dir, RECORDS_FILE));
    const cutCharacters = [1, 2].filter((chunk) => (bytes[chunk * 1024 * 1024] & 0xc0) === 0x80);
    assert.ok(cutCharacters.length > 0, "no chunk end falls inside a character");
    assert.deepEqual(titles(syncStore(), "u1"), long);
  });

  it("refuses a log with a broken line before its end", () => {
    writeFileSync(join(dir, RECORDS_FILE), 'not json\n{"user":"u1","record":{"kind":"task","id":"a","seq":1}}\n');
    assert.throws(() => openData(dir), /sync\.jsonl, line 1/);
  });
});
