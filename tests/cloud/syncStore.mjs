// Each user's synchronised records, with a change counter that serves as the pull cursor, and the
// server-side mail accounts. A pushed record dated before the server's version is refused and
// answered with that version; tests may also make the next pushes of a record refused. Records are
// bounded in depth and size before anything of their push is stored, and a pull page in bytes, so
// that no record can make an account's pulls fail.
import { randomUUID } from "node:crypto";
import { ApiError } from "./accounts.mjs";
import { recordKey } from "./dataFile.mjs";
import { jsonBytes, nestsDeeperThan } from "./jsonBounds.mjs";

export const MAX_PAGE = 500;

/** The bounds of records and pull pages; a service may set others. */
export const RECORD_LIMITS = {
  maxRecordDepth: 64,
  maxRecordBytes: 1024 * 1024,
  pageBytes: 4 * 1024 * 1024,
  // What one account's live records may hold in all, so that no account can take the service's
  // memory from every other.
  maxAccountBytes: 256 * 1024 * 1024,
};

const badItems = (text) => new ApiError(400, { title: "Bad Request", errors: { items: [text] } });

/** Why the pushed item may not be stored, as an error; none when it may. */
function refusal(item, limits) {
  if (!item || typeof item.kind !== "string" || !item.kind || typeof item.id !== "string" || !item.id) {
    return badItems("Registro sin tipo o sin id.");
  }
  const name = `${item.kind}:${item.id}`;
  if (nestsDeeperThan(item.data, limits.maxRecordDepth)) {
    return new ApiError(413, {
      title: "Payload Too Large",
      code: "record_too_deep",
      detail: `El registro ${name} anida más de ${limits.maxRecordDepth} niveles.`,
    });
  }
  const bytes = jsonBytes(item.data ?? null);
  if (bytes > limits.maxRecordBytes) {
    return new ApiError(413, {
      title: "Payload Too Large",
      code: "record_too_large",
      detail: `El registro ${name} ocupa ${bytes} bytes; el máximo es ${limits.maxRecordBytes}.`,
    });
  }
  return undefined;
}

/** The time of a pushed record: its own, but never later than now; now when it has none. */
function pushedTime(item, now) {
  const given = typeof item.updatedAt === "string" ? Date.parse(item.updatedAt) : NaN;
  return Number.isFinite(given) ? Math.min(given, now) : now;
}

export class SyncStore {
  /**
   * `save` writes the state but the records; `keepRecords(userId, records)` keeps new versions of
   * records and `forgetRecords(userId)` the end of an account's records; `limits` holds the bounds
   * of RECORD_LIMITS, read at each use.
   */
  constructor({ data, save, keepRecords, forgetRecords, clock, limits = RECORD_LIMITS }) {
    this.data = data;
    this.save = save;
    this.keepRecords = keepRecords;
    this.forgetRecords = forgetRecords;
    this.clock = clock;
    this.limits = limits;
    /** record key (with the user's id in front) → number of pushes still to refuse */
    this.rejections = new Map();
    /** space → its records in the order of their change counter (see `inCursorOrder`) */
    this.orders = new WeakMap();
    /** space → the bytes of its live records' data (see `bytesOf`) */
    this.sizes = new WeakMap();
  }

  space(userId) {
    this.data.sync[userId] ??= { seq: 0, records: {} };
    return this.data.sync[userId];
  }

  /** The bytes of the space's live records' data, counted once and then kept up to date. */
  bytesOf(space) {
    let bytes = this.sizes.get(space);
    if (bytes === undefined) {
      bytes = 0;
      for (const record of Object.values(space.records)) bytes += jsonBytes(record.data);
      this.sizes.set(space, bytes);
    }
    return bytes;
  }

  /**
   * The space's records in the order of their change counter, so that a pull page is read from
   * its cursor on instead of sorting every record: the list may also hold versions that a later
   * push replaced, which `isLive` tells apart. It was made at the space's counter `seq`; a space
   * whose counter moved without `recordKept` (another writer of the data) gets it made anew.
   */
  inCursorOrder(space) {
    let order = this.orders.get(space);
    if (order === undefined || order.seq !== space.seq) {
      order = { seq: space.seq, records: Object.values(space.records).sort((a, b) => a.seq - b.seq), replaced: 0 };
      this.orders.set(space, order);
    }
    return order;
  }

  /** Adds to the space's order a record just stored with the next value of its counter. */
  recordKept(space, record, replaced) {
    const order = this.orders.get(space);
    if (order === undefined || order.seq !== record.seq - 1) {
      this.orders.delete(space);
      return;
    }
    order.records.push(record);
    order.seq = record.seq;
    if (replaced) order.replaced += 1;
    // Replaced versions are dropped once they are as many as the records.
    if (order.replaced > order.records.length / 2) this.orders.delete(space);
  }

  pull(userId, since, limit) {
    const space = this.space(userId);
    const from = Number.isFinite(since) ? since : 0;
    const size = Math.min(Math.max(Number.isFinite(limit) ? limit : MAX_PAGE, 1), MAX_PAGE);
    const { records } = this.inCursorOrder(space);
    const isLive = (record) => space.records[recordKey(record.kind, record.id)] === record;
    // The first record changed after the cursor.
    let low = 0;
    let high = records.length;
    while (low < high) {
      const middle = (low + high) >>> 1;
      if (records[middle].seq > from) high = middle;
      else low = middle + 1;
    }
    // A page ends at its count or once its records pass the page's bytes, but holds one at least.
    const page = [];
    let bytes = 0;
    let last = from;
    let at = low;
    for (; at < records.length; at += 1) {
      const record = records[at];
      if (!isLive(record)) continue;
      if (page.length >= size || (page.length > 0 && bytes >= this.limits.pageBytes)) break;
      const item = wire(record);
      bytes += jsonBytes(item);
      page.push(item);
      last = record.seq;
    }
    const cursor = page.length ? last : Math.max(from, space.seq);
    return { items: page, cursor, hasMore: at < records.length };
  }

  /**
   * Stores the pushed records; answers the refused ones and whether anything changed. A record
   * dated before the server's version is refused. A push with a record out of bounds stores nothing.
   */
  push(userId, deviceId, items) {
    if (!Array.isArray(items)) throw badItems("Falta la lista.");
    for (const item of items) {
      const error = refusal(item, this.limits);
      if (error) throw error;
    }
    const space = this.space(userId);
    // What the account would hold once every record of the push is taken: past its bound, nothing
    // of the push is stored.
    const sizes = new Map();
    for (const item of items) {
      const key = recordKey(item.kind, item.id);
      sizes.set(key, item.deleted === true ? 4 : jsonBytes(item.data ?? null));
    }
    let after = this.bytesOf(space);
    for (const [key, bytes] of sizes) after += bytes - (space.records[key] ? jsonBytes(space.records[key].data) : 0);
    if (after > this.limits.maxAccountBytes && after > this.bytesOf(space)) {
      throw new ApiError(413, {
        title: "Payload Too Large",
        code: "quota_exceeded",
        detail: `La cuenta ya no tiene espacio: ocuparía ${after} bytes y el máximo es ${this.limits.maxAccountBytes}.`,
      });
    }
    const rejected = [];
    const kept = [];
    const now = this.clock();
    for (const item of items) {
      const key = recordKey(item.kind, item.id);
      const stored = space.records[key];
      if (this.takeRejection(userId, key)) {
        rejected.push(stored ? wire(stored) : { kind: item.kind, id: item.id, data: null, deleted: true, updatedAt: iso(now) });
        continue;
      }
      const deleted = item.deleted === true;
      const data = deleted ? null : (item.data ?? null);
      if (stored && stored.deleted === deleted && JSON.stringify(stored.data) === JSON.stringify(data)) continue;
      const time = pushedTime(item, now);
      if (stored && Date.parse(stored.updatedAt) > time) {
        rejected.push(wire(stored));
        continue;
      }
      space.seq += 1;
      this.sizes.set(space, this.bytesOf(space) + jsonBytes(data) - (stored ? jsonBytes(stored.data) : 0));
      space.records[key] = {
        kind: item.kind,
        id: item.id,
        data,
        deleted,
        updatedAt: iso(time),
        deviceId: typeof deviceId === "string" ? deviceId : "",
        seq: space.seq,
      };
      this.recordKept(space, space.records[key], stored !== undefined);
      kept.push(space.records[key]);
    }
    this.keepRecords(userId, kept);
    return { rejected, changed: kept.length > 0, cursor: space.seq };
  }

  /** Makes the next `times` pushes of the record refused. */
  reject(userId, kind, id, times = 1) {
    this.rejections.set(`${userId}|${recordKey(kind, id)}`, times);
  }

  takeRejection(userId, key) {
    const slot = `${userId}|${key}`;
    const left = this.rejections.get(slot) ?? 0;
    if (left <= 0) return false;
    if (left === 1) this.rejections.delete(slot);
    else this.rejections.set(slot, left - 1);
    return true;
  }

  /** Writes a record as if another device had pushed it (for tests of rejections). */
  put(userId, record) {
    const space = this.space(userId);
    const key = recordKey(record.kind, record.id);
    const replaced = space.records[key] !== undefined;
    this.sizes.delete(space);
    space.seq += 1;
    space.records[key] = {
      data: null,
      deleted: false,
      updatedAt: iso(this.clock()),
      deviceId: "",
      ...record,
      seq: space.seq,
    };
    this.recordKept(space, space.records[key], replaced);
    this.keepRecords(userId, [space.records[key]]);
    return space.seq;
  }

  mailAccounts(userId) {
    this.data.mail[userId] ??= [];
    return this.data.mail[userId];
  }

  addMailAccount(userId, body) {
    const errors = {};
    for (const field of ["email", "host", "username", "password"]) {
      if (typeof body?.[field] !== "string" || body[field].trim() === "") errors[field] = ["Este campo es obligatorio."];
    }
    if (!Number.isInteger(body?.port) || body.port < 1 || body.port > 65535) errors.port = ["El puerto no es válido."];
    if (Object.keys(errors).length) throw new ApiError(400, { title: "One or more validation errors occurred.", errors });
    // The stand-in reads no mail, so it keeps no password.
    const account = {
      id: randomUUID(),
      email: body.email.trim(),
      enabled: true,
      lastError: "",
      lastSyncAt: "",
      category: typeof body.category === "string" ? body.category : "",
      host: body.host.trim(),
      port: body.port,
      username: body.username,
    };
    this.mailAccounts(userId).push(account);
    this.save();
    return publicAccount(account);
  }

  updateMailAccount(userId, id, body) {
    const account = this.mailAccounts(userId).find((entry) => entry.id === id);
    if (!account) throw new ApiError(404, { title: "Not Found", detail: "No existe esa cuenta de correo." });
    if (typeof body?.enabled === "boolean") account.enabled = body.enabled;
    if (typeof body?.category === "string") account.category = body.category;
    this.save();
    return publicAccount(account);
  }

  removeMailAccount(userId, id) {
    const list = this.mailAccounts(userId);
    const index = list.findIndex((entry) => entry.id === id);
    if (index < 0) throw new ApiError(404, { title: "Not Found", detail: "No existe esa cuenta de correo." });
    list.splice(index, 1);
    this.save();
  }

  forget(userId) {
    delete this.data.sync[userId];
    delete this.data.mail[userId];
    for (const slot of this.rejections.keys()) if (slot.startsWith(`${userId}|`)) this.rejections.delete(slot);
    this.forgetRecords(userId);
    this.save();
  }
}

function wire(record) {
  return { kind: record.kind, id: record.id, data: record.data, deleted: record.deleted, updatedAt: record.updatedAt };
}

export function publicAccount(account) {
  const { id, email, enabled, lastError, lastSyncAt, category } = account;
  return { id, email, enabled, lastError, lastSyncAt, category };
}

function iso(time) {
  return new Date(time).toISOString();
}
