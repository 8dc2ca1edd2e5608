import { readLocal, writeLocal } from "../shell/localValue";
import { COLLAPSED_KEY, EDGE_KEY, storedCollapsed, storedEdge, type Edge } from "./widgetRules";

// The widget's own two keys in the shared local storage: its face and the edge of its tab.

export const loadCollapsed = (): boolean => storedCollapsed(readLocal(COLLAPSED_KEY));
export const saveCollapsed = (collapsed: boolean): void => writeLocal(COLLAPSED_KEY, collapsed ? "1" : "0");
export const loadEdge = (): Edge => storedEdge(readLocal(EDGE_KEY));
export const saveEdge = (edge: Edge): void => writeLocal(EDGE_KEY, edge);
