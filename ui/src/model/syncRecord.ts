/** One piece of synchronised data, on the wire and in memory: a kind, an id and a JSON value. */
export interface SyncRecord {
  kind: string;
  id: string;
  /** The record's value; null for a deletion. */
  data: unknown;
  deleted: boolean;
  /** ISO 8601 UTC time with milliseconds. */
  updatedAt: string;
}
