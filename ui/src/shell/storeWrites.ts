// The writes of the main window's stores, watched: a write that fails (the storage is full, or
// refuses it) is tried again, with what the live data holds by then, until it succeeds, and while
// any store is unwritten the window says so. The change stays in the live data meanwhile.

/** How often the stores that could not be written are tried again. */
export const RETRY_WRITES_EVERY_MS = 30_000;

export const UNSAVED_MESSAGE =
  "No se pudieron guardar los cambios en este equipo: el almacenamiento está lleno o no responde. Se seguirá intentando; no cierres la aplicación hasta que este aviso desaparezca.";

/** A store's write: whether it went in, known at once or once the store is done. */
export type StoreWrite = () => boolean | Promise<boolean>;

export class StoreWrites {
  /** The latest write of each store that failed, by store name. */
  private readonly unwritten = new Map<string, StoreWrite>();
  /** The stores with a write under way, and the write that waits for it (the latest one asked). */
  private readonly running = new Map<string, StoreWrite | undefined>();
  private readonly listeners = new Set<() => void>();
  private retry: ReturnType<typeof setInterval> | undefined;

  /** Whether some store holds less than the live data. */
  get failing(): boolean {
    return this.unwritten.size > 0;
  }

  /**
   * Runs a store's write; one that fails is kept to be tried again, replacing an older one. While a
   * write of the store is under way the new one waits for it, so the writes go in in their order.
   */
  write(store: string, write: StoreWrite): void {
    if (this.running.has(store)) {
      this.running.set(store, write);
      return;
    }
    const result = write();
    if (typeof result === "boolean") {
      this.settle(store, write, result);
      return;
    }
    this.running.set(store, undefined);
    void result.then(
      (done) => this.finish(store, write, done),
      () => this.finish(store, write, false),
    );
  }

  /** Tries every unwritten store again. */
  retryNow(): void {
    for (const [store, write] of [...this.unwritten]) this.write(store, write);
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Stops the tries. */
  dispose(): void {
    clearInterval(this.retry);
    this.retry = undefined;
  }

  private finish(store: string, write: StoreWrite, done: boolean): void {
    const next = this.running.get(store);
    this.running.delete(store);
    // A later write of the store supersedes this one, whatever became of it.
    if (next) this.write(store, next);
    else this.settle(store, write, done);
  }

  private settle(store: string, write: StoreWrite, done: boolean): void {
    const before = this.failing;
    if (done) this.unwritten.delete(store);
    else this.unwritten.set(store, write);
    if (this.failing && this.retry === undefined) this.retry = setInterval(() => this.retryNow(), RETRY_WRITES_EVERY_MS);
    if (!this.failing) this.dispose();
    if (before !== this.failing) for (const listener of [...this.listeners]) listener();
  }
}
