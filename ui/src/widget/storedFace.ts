import { invoke } from "../shell/host";
import { edgeOf, type Edge } from "./widgetRules";
import { loadCollapsed, saveEdge } from "./widgetStorage";

/**
 * Tells the back end the widget's stored face, which it does not keep itself: it starts with the
 * widget expanded and snaps a collapsed one as a tab. Answers the edge the tab snapped to, stored
 * for the widget's page; none for an expanded widget or a call that failed.
 */
export async function tellStoredFace(): Promise<Edge | undefined> {
  if (!loadCollapsed()) return undefined;
  try {
    const edge = edgeOf(await invoke("set_widget_collapsed", { collapsed: true }));
    if (edge) saveEdge(edge);
    return edge;
  } catch {
    return undefined;
  }
}
