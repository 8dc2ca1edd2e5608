import { useCallback, useEffect, useMemo, useState } from "react";
import type { TaskItem } from "../model/records";
import { emit, invoke } from "../shell/host";
import { useEvent } from "../shell/useEvent";
import { tellStoredFace } from "./storedFace";
import { useWidgetData } from "./useWidgetData";
import { WidgetCard } from "./WidgetCard";
import { loadCollapsed, loadEdge, saveCollapsed, saveEdge } from "./widgetStorage";
import { WidgetTab } from "./WidgetTab";
import { edgeOf, togglePayload, toggleInView, widgetDay } from "./widgetRules";
import "../styles/buttons.css";
import "./widget.css";

const ignore = () => {};

/** The widget window: today's items as a card, or as a tab on a screen edge. */
export function WidgetWindow() {
  const { data, applyToggle } = useWidgetData();
  const [collapsed, setCollapsedState] = useState(loadCollapsed);
  const [edge, setEdge] = useState(loadEdge);

  const adoptEdge = useCallback((answer: unknown) => {
    const next = edgeOf(answer);
    if (!next) return;
    setEdge(next);
    saveEdge(next);
  }, []);

  const setCollapsed = useCallback(
    (value: boolean) => {
      setCollapsedState(value);
      saveCollapsed(value);
      invoke("set_widget_collapsed", { collapsed: value }).then((answer) => {
        if (value) adoptEdge(answer);
      }, ignore);
    },
    [adoptEdge],
  );

  useEffect(() => {
    // The back end starts expanded: tell it the stored face so it snaps the window as a tab.
    void tellStoredFace().then(adoptEdge);
  }, [adoptEdge]);

  useEvent("widget:edge", (event) => adoptEdge(event.payload));

  const marks = useMemo(() => new Set(data.marks), [data.marks]);
  const day = useMemo(() => widgetDay(data.tasks, data.meetings, marks, data.now), [data, marks]);

  const toggle = (id: string) => {
    const next = toggleInView(data.tasks, data.meetings, data.marks, id, data.now);
    applyToggle(next?.tasks ?? data.tasks, next?.marks ?? data.marks);
    emit("widget:toggle", togglePayload(id, data.now)).catch(ignore);
  };

  if (collapsed) {
    return (
      <WidgetTab
        edge={edge}
        now={data.now}
        pending={day.pending.length}
        pendingText={day.pendingText}
        onExpand={() => setCollapsed(false)}
        onDrag={() => invoke("drag_widget_tab", {}).then(adoptEdge, ignore)}
      />
    );
  }
  return (
    <WidgetCard
      now={data.now}
      day={day}
      categories={data.categories}
      onQuickAdd={() => invoke("show_quickadd", {}).catch(ignore)}
      onOpenMain={() => invoke("show_main", {}).catch(ignore)}
      onCollapse={() => setCollapsed(true)}
      onToggle={toggle}
      onDetail={(item: TaskItem) => invoke("show_detail", { item }).catch(ignore)}
    />
  );
}
