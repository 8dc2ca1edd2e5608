import { loadSettings } from "../model/stores";

/** Sets `data-theme` from the stored settings, read afresh: "dark" only when dark mode is on. */
export function applyStoredTheme(root: HTMLElement = document.documentElement): void {
  root.dataset.theme = loadSettings().darkMode === true ? "dark" : "light";
}
