import { textHash } from "../model/syncHash";
import { isObject } from "../model/taskRecord";

// The journal of the cloud state: what the synchronisation agreed with the server since the whole
// state was last written (snapshot entries and the cursor reached), one JSON line per write, so
// that the write after a pushed slice costs that slice and not the whole snapshot. Its first line
// names the whole state it follows: the hash of that state's stored text, its user and its server.
// Over any other stored state the journal means nothing. Text only here: no storage.

/** The part of the whole state that a journal follows. */
export interface JournalOwner {
  user: { id: string } | null;
  server: string;
}

/** The first line of a journal that follows the whole state stored as `wholeText`. */
export function journalHead(wholeText: string, owner: JournalOwner): string {
  return `${JSON.stringify({ base: textHash(wholeText), user: owner.user?.id ?? null, server: owner.server })}\n`;
}

/** One write of the journal: the cursor and the snapshot entries set since the write before. */
export function journalLine(cursor: number, entries: ReadonlyMap<string, string>): string {
  return `${JSON.stringify({ cursor, snapshot: Object.fromEntries(entries) })}\n`;
}

export interface JournalWrite {
  cursor: unknown;
  snapshot: unknown;
}

function parsed(line: string): unknown {
  try {
    return JSON.parse(line);
  } catch {
    return undefined;
  }
}

/**
 * The writes of a journal in their order, when it follows the whole state stored as `wholeText`
 * (read as `owner`); none for a journal of another state, user or server, or one without a head.
 * Reading stops at the first line that is not an object.
 */
export function journalWrites(journal: string, wholeText: string, owner: JournalOwner): JournalWrite[] {
  const lines = journal.split("\n");
  const head = parsed(lines[0] ?? "");
  if (!isObject(head) || owner.user === null) return [];
  if (head.base !== textHash(wholeText) || head.user !== owner.user.id || head.server !== owner.server) return [];
  const writes: JournalWrite[] = [];
  for (const line of lines.slice(1)) {
    if (line === "") continue;
    const write = parsed(line);
    if (!isObject(write)) break;
    writes.push({ cursor: write.cursor, snapshot: write.snapshot });
  }
  return writes;
}
