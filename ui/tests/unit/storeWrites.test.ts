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

  it("run a store's writes in their order: one asked while another is under way waits, and only the latest of those runs", async () => {
    const writes = new StoreWrites();
    const started: string[] = [];
    const finishes: ((done: boolean) => void)[] = [];
    const slow = (name: string) => () => {
      started.push(name);
      return new Promise<boolean>((resolve) => finishes.push(resolve));
    };
    writes.write("tasks", slow("1"));
    writes.write("tasks", slow("2"));
    writes.write("tasks", slow("3"));
    writes.write("settings", () => true);
    expect(started).toEqual(["1"]);
    finishes[0]!(false);
    await vi.advanceTimersByTimeAsync(0);
    // The first failed, but a later version was asked for: that one runs, and its outcome counts.
    expect(started).toEqual(["1", "3"]);
    expect(writes.failing).toBe(false);
    finishes[1]!(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(writes.failing).toBe(true);
    writes.write("tasks", () => true);
    expect(writes.failing).toBe(false);
  });
});
