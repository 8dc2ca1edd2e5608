import type { CSSProperties } from "react";

/** Inline style giving an element its item colour through `--accent`. */
export function accentStyle(color?: string | null): CSSProperties {
  return { "--accent": color || "var(--primary)" } as CSSProperties;
}
