// The service's whole state in one JSON file under the folder it is given, so a restart keeps the
// accounts, the sessions and the synchronised records. Written to a sibling and renamed.
import { mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";

export const DATA_FILE = "cloud.json";

export function emptyData() {
  return { users: {}, refreshTokens: {}, codes: {}, sync: {}, mail: {} };
}

/** Reads the state kept in `dir`; a folder without one starts empty. A file that does not parse is an error. */
export function loadData(dir) {
  let text;
  try {
    text = readFileSync(join(dir, DATA_FILE), "utf8");
  } catch (error) {
    if (error.code === "ENOENT") return emptyData();
    throw error;
  }
  const data = JSON.parse(text);
  return { ...emptyData(), ...data };
}

export function saveData(dir, data) {
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  const file = join(dir, DATA_FILE);
  writeFileSync(`${file}.tmp`, JSON.stringify(data), { mode: 0o600 });
  renameSync(`${file}.tmp`, file);
}
