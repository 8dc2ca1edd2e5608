import { useEffect, useRef, useState, type ReactNode } from "react";

// A long list is drawn a share at a time: a first share that fills more than the sight, then a
// further share each time the end of what is drawn comes near the sight, so thousands of items cost
// only the few a person can see. What is not drawn yet keeps its place as a blank of about its
// height, so the scroll bar tells the list's length.

/** How far beyond the sight the end of what is drawn may come before more is drawn. */
const NEAR = "600px";

interface Props<T> {
  entries: readonly T[];
  /** Entries drawn at first and added at each step. */
  share: number;
  /** About the height of one entry with its gap, in pixels, for the blank of the rest. */
  entryHeight: number;
  render: (entry: T) => ReactNode;
}

export function InSight<T>({ entries, share, entryHeight, render }: Props<T>) {
  const [shown, setShown] = useState(share);
  const rest = useRef<HTMLDivElement>(null);
  const hidden = Math.max(0, entries.length - shown);
  useEffect(() => {
    const blank = rest.current;
    if (!blank) return;
    if (typeof IntersectionObserver !== "function") {
      setShown(entries.length);
      return;
    }
    // A new observer reports the blank's place at once, so a share that still leaves it in sight is
    // followed by the next one.
    const observer = new IntersectionObserver(
      (records) => {
        if (records.some((record) => record.isIntersecting)) setShown((count) => count + share);
      },
      { rootMargin: NEAR },
    );
    observer.observe(blank);
    return () => observer.disconnect();
  }, [shown, hidden > 0, share, entries.length]);
  return (
    <>
      {entries.slice(0, shown).map(render)}
      {hidden > 0 && <div ref={rest} className="in-sight-rest" aria-hidden="true" style={{ height: hidden * entryHeight, flex: "none" }} />}
    </>
  );
}
