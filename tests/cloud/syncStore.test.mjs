// The pull pages of the records a space keeps in the order of their change counter: after any mix
// of pushes, replacements, deletions, rejections, puts and forgotten accounts, every page from every
// cursor holds what a plain read of all records (those changed after the cursor, in counter order)
// gives, with the same cursor and the same word on whether more follow.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { SyncStore } from "./syncStore.mjs";
import { recordKey } from "./dataFile.mjs";

const NOW = Date.parse("2026-12-16T10:00:00Z");
const store = (limits) =>
  new SyncStore({ data: { sync: {}, mail: {} }, save() {}, keepRecords() {}, forgetRecords() {}, clock: () => NOW, limits });

/** The page a pull gives, read from every record of the space. */
function plainPage(space, since, size, pageBytes) {
  const newer = Object.values(space?.records ?? {})
    .filter((record) => record.seq > since)
    .sort((a, b) => a.seq - b.seq);
  const page = [];
  let bytes = 0;
  for (const record of newer) {
    if (page.length >= size || (page.length > 0 && bytes >= pageBytes)) break;
    const item = { kind: record.kind, id: record.id, data: record.data, deleted: record.deleted, updatedAt: record.updatedAt };
    bytes += Buffer.byteLength(JSON.stringify(item));
    page.push(item);
  }
  const cursor = page.length ? newer[page.length - 1].seq : Math.max(since, space?.seq ?? 0);
  return { items: page, cursor, hasMore: newer.length > page.length };
}

/** A small generator of its own, so that a failing sequence can be run again. */
function random(seed) {
  let state = seed >>> 0;
  return (below) => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state % below;
  };
}

function checkEveryPage(sync, user, pageBytes) {
  const space = sync.data.sync[user];
  for (let since = 0; since <= (space?.seq ?? 0) + 1; since += 1) {
    for (const size of [1, 3, 500]) {
      assert.deepEqual(sync.pull(user, since, size), plainPage(space, since, size, pageBytes), `from ${since}, ${size} a page`);
    }
  }
}

describe("pull pages", () => {
  for (const { name, seed, pageBytes } of [
    { name: "pages by count", seed: 1, pageBytes: 4 << 20 },
    { name: "pages by bytes as well", seed: 2, pageBytes: 400 },
    { name: "another mix", seed: 3, pageBytes: 4 << 20 },
  ]) {
    it(`give what a plain read of every record gives (${name})`, () => {
      const next = random(seed);
      const sync = store({ maxRecordDepth: 64, maxRecordBytes: 1 << 20, pageBytes });
      for (let round = 0; round < 160; round += 1) {
        const user = next(3) === 0 ? "v" : "u";
        const id = `t${next(12)}`;
        switch (next(8)) {
          case 0:
            sync.push(user, "d", [{ kind: "task", id, deleted: true }]);
            break;
          case 1:
            sync.put(user, { kind: "event", id, data: { round } });
            break;
          case 2:
            sync.reject(user, "task", id);
            sync.push(user, "d", [{ kind: "task", id, data: { round } }]);
            break;
          case 3:
            if (next(6) === 0) sync.forget(user);
            break;
          case 4:
            // A pull between the changes, so the order is made part-way and then kept up.
            sync.pull(user, next(20), 5);
            break;
          default:
            sync.push(
              user,
              "d",
              Array.from({ length: 1 + next(4) }, (_, k) => ({ kind: "task", id: `t${(next(12) + k) % 12}`, data: { round, k } })),
            );
        }
        if (round % 20 === 19) for (const who of ["u", "v"]) checkEveryPage(sync, who, pageBytes);
      }
    });
  }

  it("follow records another writer of the data changed (a state read again from disk)", () => {
    const sync = store();
    sync.push("u", "d", [{ kind: "task", id: "a", data: 1 }, { kind: "task", id: "b", data: 2 }]);
    assert.equal(sync.pull("u", 0, 500).items.length, 2);
    const space = sync.data.sync.u;
    space.seq += 1;
    space.records[recordKey("task", "c")] = { kind: "task", id: "c", data: 3, deleted: false, updatedAt: "2026-12-16T10:00:00.000Z", deviceId: "", seq: space.seq };
    checkEveryPage(sync, "u", 4 << 20);
    assert.deepEqual(sync.pull("u", 2, 500).items.map((item) => item.id), ["c"]);
  });
});
