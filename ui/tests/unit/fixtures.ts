import { defaultRecurrence } from "../../src/model/recurrence";
import type { Recurrence, TaskItem } from "../../src/model/records";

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
