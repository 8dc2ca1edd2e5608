// The writes of the main window's stores, watched: a write that fails (the storage is full, or
// refuses it) is tried again, with what the live data holds by then, until it succeeds, and while
// any store is unwritten the window says so. The change stays in the live data meanwhile.

/** How often the stores that could not be written are tried again. */
export const RETRY_WRITES_EVERY_MS = 30_000;

export const UNSAVED_MESSAGE =
  "No se pudieron guardar los cambios en este equipo: el almacenamiento está lleno o no responde. Se seguirá intentando; no cierres la aplicación hasta que este aviso desaparezca.";

export class StoreWrites {
  /** The latest write of each store that failed, by store name. */
  private readonly unwritten = new Map<string, () => boolean>();
  private readonly listeners = new Set<() => void>();
  private retry: ReturnType<typeof setInterval> | undefined;

  /** Whether some store holds less than the live data. */
  get failing(): boolean {
    return this.unwritten.size > 0;
  }

  /** Runs a store's write; one that fails is kept to be tried again, replacing an older one. */
  write(store: string, write: () => boolean): void {
    const before = this.failing;
    if (write()) this.unwritten.delete(store);
    else this.unwritten.set(store, write);
    this.changed(before);
  }

  /** Tries every unwritten store again. */
  retryNow(): void {
    const before = this.failing;
    for (const [store, write] of [...this.unwritten]) if (write()) this.unwritten.delete(store);
    this.changed(before);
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

  private changed(before: boolean): void {
    if (this.failing && this.retry === undefined) this.retry = setInterval(() => this.retryNow(), RETRY_WRITES_EVERY_MS);
    if (!this.failing) this.dispose();
    if (before !== this.failing) for (const listener of [...this.listeners]) listener();
  }
}
