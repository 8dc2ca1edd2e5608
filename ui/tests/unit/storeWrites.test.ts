import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { RETRY_WRITES_EVERY_MS, StoreWrites } from "../../src/shell/storeWrites";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("the watched store writes", () => {
  it("keep the latest failed write of each store, try it again until it works, and tell only of changes of state", () => {
    const writes = new StoreWrites();
    const seen: boolean[] = [];
    writes.subscribe(() => seen.push(writes.failing));
    let room = false;
    const written: string[] = [];
    const save = (text: string) => () => {
      if (!room) return false;
      written.push(text);
      return true;
    };

    writes.write("tasks", save("tasks 1"));
    writes.write("tasks", save("tasks 2"));
    writes.write("settings", save("settings 1"));
    expect(writes.failing).toBe(true);
    vi.advanceTimersByTime(RETRY_WRITES_EVERY_MS);
    expect(written).toEqual([]);

    room = true;
    vi.advanceTimersByTime(RETRY_WRITES_EVERY_MS);
    // Only the latest version of each store is written, once.
    expect(written).toEqual(["tasks 2", "settings 1"]);
    expect(writes.failing).toBe(false);
    vi.advanceTimersByTime(RETRY_WRITES_EVERY_MS * 3);
    expect(written).toHaveLength(2);
    expect(seen).toEqual([true, false]);
  });

  it("stop failing when a later write of the same store works, without waiting for the next try", () => {
    const writes = new StoreWrites();
    writes.write("tasks", () => false);
    writes.write("tasks", () => true);
    expect(writes.failing).toBe(false);
    expect(vi.getTimerCount()).toBe(0);
  });
});
