import { COLLAPSED_KEY, EDGE_KEY, storedCollapsed, storedEdge, type Edge } from "./widgetRules";

// The widget's own two keys in the shared local storage: its face and the edge of its tab.

function read(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function write(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // A full or refused storage only loses the face or edge for the next start.
  }
}

export const loadCollapsed = (): boolean => storedCollapsed(read(COLLAPSED_KEY));
export const saveCollapsed = (collapsed: boolean): void => write(COLLAPSED_KEY, collapsed ? "1" : "0");
export const loadEdge = (): Edge => storedEdge(read(EDGE_KEY));
export const saveEdge = (edge: Edge): void => write(EDGE_KEY, edge);
