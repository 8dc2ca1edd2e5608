import { defaultRecurrence } from "../../src/model/recurrence";
import type { CloudEvent, Recurrence, TaskItem } from "../../src/model/records";

/** A plain pending task due on the given day, with the given fields laid over it. */
export function task(dueAt: string, fields: Partial<TaskItem> = {}): TaskItem {
  return {
    id: fields.title ?? dueAt,
    kind: "task",
    title: "",
    notes: "",
    category: "Empresa",
    dueAt,
    recurrence: defaultRecurrence(),
    repeatEvery: 0,
    status: "pending",
    completedDates: [],
    createdAt: "2024-01-01T00:00:00.000Z",
    ...fields,
  };
}

export function rule(fields: Partial<Recurrence>): Recurrence {
  return { ...defaultRecurrence(), ...fields };
}

/** A meeting event as the back end exports it, its members in the back end's order, with the given fields laid over it. */
export function cloudEvent(uid: string, fields: Partial<CloudEvent> = {}): CloudEvent {
  return {
    uid,
    recurrenceId: "",
    subject: "Revisión",
    location: "",
    link: "",
    start: "2026-12-20T10:00",
    startUtc: "2026-12-20T09:00:00Z",
    recurrence: null,
    exdates: [],
    sequence: 0,
    cancelled: false,
    declined: false,
    accountEmail: "ana@example.com",
    category: "Empresa",
    ...fields,
  };
}

/** The value with the members of every object in it in reverse order. */
export function membersReversed<T>(value: T): T {
  if (Array.isArray(value)) return value.map(membersReversed) as T;
  if (typeof value !== "object" || value === null) return value;
  return Object.fromEntries(Object.entries(value).reverse().map(([key, member]) => [key, membersReversed(member)])) as T;
}

/** An in-memory local storage for the store tests. */
export class MemoryStorage implements Storage {
  private readonly items = new Map<string, string>();
  /** Keys whose writes fail as a full storage would. */
  readonly refused = new Set<string>();

  get length(): number {
    return this.items.size;
  }
  clear(): void {
    this.items.clear();
  }
  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }
  key(index: number): string | null {
    return [...this.items.keys()][index] ?? null;
  }
  removeItem(key: string): void {
    this.items.delete(key);
  }
  setItem(key: string, value: string): void {
    if (this.refused.has(key)) throw new DOMException("full", "QuotaExceededError");
    this.items.set(key, String(value));
  }
  snapshot(): Record<string, string> {
    return Object.fromEntries(this.items);
  }
}
