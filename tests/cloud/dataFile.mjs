// The service's state under the folder it is given, so a restart keeps the accounts, the sessions
// and the synchronised records. Two files:
// - cloud.json: everything but the synchronised records (accounts, sessions, codes, mail
//   accounts), small, written whole to a sibling and renamed;
// - sync.jsonl: the synchronised records as a log, one line per stored version of a record
//   ({"user", "record"}) or per account whose records went ({"user", "forget": true}). A push only
//   appends its records; the log is written anew, with the last version of each record only, when
//   it is read at start and whenever it holds many more lines than records.
// A cloud.json of an older service that still holds the records gives them to the log first.
// The log is read and written line by line, so its size is bounded by the disk, not by the
// longest text the runtime can hold.
import { appendFileSync, closeSync, mkdirSync, openSync, readFileSync, readSync, renameSync, writeFileSync, writeSync } from "node:fs";
import { join } from "node:path";

export const DATA_FILE = "cloud.json";
export const RECORDS_FILE = "sync.jsonl";

/** Lines the log may hold beyond twice its live records before it is written anew. */
const SLACK_LINES = 1_000;

/**
 * The key of a record among its account's: its kind and id, written so that no two pairs share one
 * (`task:x`/`y` and `task`/`x:y` did).
 */
export const recordKey = (kind, id) => JSON.stringify([kind, id]);

export function emptyData() {
  return { users: {}, refreshTokens: {}, codes: {}, sync: {}, mail: {} };
}

function readText(file) {
  try {
    return readFileSync(file, "utf8");
  } catch (error) {
    if (error.code === "ENOENT") return undefined;
    throw error;
  }
}

/**
 * Calls `take(text, number, last)` for each line of the file, without its line end; answers false
 * when there is no file. The last line is the one after the final line end ("" for a file that
 * ends with one).
 */
function eachLine(file, take) {
  let fd;
  try {
    fd = openSync(file, "r");
  } catch (error) {
    if (error.code === "ENOENT") return false;
    throw error;
  }
  try {
    const chunk = Buffer.alloc(1 << 20);
    let pending = [];
    let number = 0;
    for (;;) {
      const read = readSync(fd, chunk, 0, chunk.length, null);
      if (read === 0) break;
      const data = chunk.subarray(0, read);
      let start = 0;
      for (let end = data.indexOf(10); end >= 0; end = data.indexOf(10, start)) {
        pending.push(Buffer.from(data.subarray(start, end)));
        take(Buffer.concat(pending).toString("utf8"), ++number, false);
        pending = [];
        start = end + 1;
      }
      if (start < read) pending.push(Buffer.from(data.subarray(start)));
    }
    take(Buffer.concat(pending).toString("utf8"), ++number, true);
  } finally {
    closeSync(fd);
  }
  return true;
}

/** Lays the log's lines over the records: each line replaces its record; "forget" empties an account. */
function replay(sync, file) {
  return eachLine(file, (line, number, last) => {
    if (line === "") return;
    let entry;
    try {
      entry = JSON.parse(line);
    } catch (error) {
      // Only a last line cut short by a stop in the middle of a write is left out.
      if (last) return;
      throw new Error(`${RECORDS_FILE}, line ${number}: ${error.message}`);
    }
    if (entry.forget === true) {
      delete sync[entry.user];
      return;
    }
    const space = (sync[entry.user] ??= { seq: 0, records: {} });
    const record = entry.record;
    space.records[recordKey(record.kind, record.id)] = record;
    if (record.seq > space.seq) space.seq = record.seq;
  });
}

/**
 * Opens the state kept in `dir`; a folder without one starts empty. A file that does not parse is an
 * error. Answers `{ data, save, keepRecords, forgetRecords }`: `save` writes everything but the
 * records, `keepRecords(userId, records)` and `forgetRecords(userId)` add to the log.
 */
export function openData(dir) {
  const dataFile = join(dir, DATA_FILE);
  const recordsFile = join(dir, RECORDS_FILE);
  const text = readText(dataFile);
  const stored = text === undefined ? {} : JSON.parse(text);
  const data = { ...emptyData(), ...stored };
  // Records an older service kept in cloud.json, under the keys of that time.
  for (const space of Object.values(data.sync)) {
    space.records = Object.fromEntries(Object.values(space.records).map((record) => [recordKey(record.kind, record.id), record]));
  }
  const log = replay(data.sync, recordsFile);

  const liveRecords = () => Object.values(data.sync).reduce((sum, space) => sum + Object.keys(space.records).length, 0);
  /** Lines in the log, and live records when it was last counted. */
  let lines = 0;
  let live = 0;
  const writeLog = () => {
    mkdirSync(dir, { recursive: true, mode: 0o700 });
    const fd = openSync(`${recordsFile}.tmp`, "w", 0o600);
    let written = 0;
    try {
      for (const [user, space] of Object.entries(data.sync)) {
        for (const record of Object.values(space.records)) {
          writeSync(fd, `${JSON.stringify({ user, record })}\n`);
          written += 1;
        }
      }
    } finally {
      closeSync(fd);
    }
    renameSync(`${recordsFile}.tmp`, recordsFile);
    lines = live = written;
  };
  const append = (entries) => {
    mkdirSync(dir, { recursive: true, mode: 0o700 });
    appendFileSync(recordsFile, entries.map((entry) => `${JSON.stringify(entry)}\n`).join(""), { mode: 0o600 });
    lines += entries.length;
    if (lines > 2 * live + SLACK_LINES) {
      live = liveRecords();
      if (lines > 2 * live + SLACK_LINES) writeLog();
    }
  };
  const save = () => {
    mkdirSync(dir, { recursive: true, mode: 0o700 });
    const { sync: _records, ...rest } = data;
    writeFileSync(`${dataFile}.tmp`, JSON.stringify(rest), { mode: 0o600 });
    renameSync(`${dataFile}.tmp`, dataFile);
  };

  // The log is written anew before cloud.json loses the records it may still hold.
  if (log || Object.keys(data.sync).length > 0) writeLog();
  if (stored.sync !== undefined) save();

  return {
    data,
    save,
    /** Adds new versions of records of the user, as stored (with their `seq`). */
    keepRecords(userId, records) {
      if (records.length > 0) append(records.map((record) => ({ user: userId, record })));
    },
    forgetRecords(userId) {
      append([{ user: userId, forget: true }]);
    },
  };
}
