import type { CSSProperties } from "react";

/** Inline style giving an element its item colour through `--accent`. */
export function accentStyle(color?: string | null): CSSProperties {
  return { "--accent": color || "var(--primary)" } as CSSProperties;
}

export function capitalizeFirst(text: string): string {
  const first = text.codePointAt(0);
  if (first === undefined) return text;
  const head = String.fromCodePoint(first);
  return head.toUpperCase() + text.slice(head.length);
}
