// Counts events by key over a sliding window of time, to cap how often something may happen.

export class RateWindow {
  /** `clock` gives the time in ms; `windowMs()` the length of the window, read at each use. */
  constructor(clock, windowMs) {
    this.clock = clock;
    this.windowMs = windowMs;
    /** key → times of the events still inside the window */
    this.events = new Map();
  }

  /** The events of the key inside the window. */
  count(key) {
    const now = this.clock();
    const recent = (this.events.get(key) ?? []).filter((time) => now - time < this.windowMs());
    if (recent.length) this.events.set(key, recent);
    else this.events.delete(key);
    return recent.length;
  }

  add(key) {
    this.count(key);
    this.events.set(key, [...(this.events.get(key) ?? []), this.clock()]);
  }

  clear(key) {
    this.events.delete(key);
  }
}
