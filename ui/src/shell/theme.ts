import { loadSettings } from "../model/stores";

/** Sets `data-theme`: "dark" or "light". */
export function applyTheme(dark: boolean, root: HTMLElement = document.documentElement): void {
  root.dataset.theme = dark ? "dark" : "light";
}

/** Sets `data-theme` from the stored settings, read afresh: "dark" only when dark mode is on. */
export function applyStoredTheme(root: HTMLElement = document.documentElement): void {
  applyTheme(loadSettings().darkMode === true, root);
}
