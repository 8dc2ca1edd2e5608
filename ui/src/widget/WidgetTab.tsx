import { CheckCheck, CircleAlert } from "lucide-react";
import type { MouseEvent as ReactMouseEvent } from "react";
import { WidgetClock, WidgetVerticalClock } from "./WidgetClock";
import { isSideEdge, startsDrag, type Edge } from "./widgetRules";

interface Props {
  edge: Edge;
  now: Date;
  pending: number;
  pendingText: string;
  /** A click: the press ended without moving past the drag threshold. */
  onExpand: () => void;
  /** The press moved past the threshold: the back end takes the drag over. */
  onDrag: () => void;
}

/** The collapsed face: a tab snapped to a screen edge with the clock and the pending count. */
export function WidgetTab({ edge, now, pending, pendingText, onExpand, onDrag }: Props) {
  const press = (event: ReactMouseEvent) => {
    if (event.button !== 0) return;
    const from = { x: event.clientX, y: event.clientY };
    const stop = () => {
      window.removeEventListener("mousemove", move);
      window.removeEventListener("mouseup", up);
    };
    const move = (moved: MouseEvent) => {
      if (!startsDrag(from, { x: moved.clientX, y: moved.clientY })) return;
      stop();
      onDrag();
    };
    const up = () => {
      stop();
      onExpand();
    };
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", up);
  };

  const clear = pending === 0;
  return (
    <div className="widget-tab" data-edge={edge} title="Clic para abrir · arrastra para mover" onMouseDown={press}>
      <div className="widget-tab-shape" aria-hidden="true" />
      <div className="widget-tab-content">
        {isSideEdge(edge) ? <WidgetVerticalClock now={now} /> : <WidgetClock now={now} />}
        <span className={clear ? "tab-count clear" : "tab-count"} title={pendingText}>
          {clear ? (
            <CheckCheck size={22} strokeWidth={2.4} />
          ) : (
            <>
              <CircleAlert size={23} strokeWidth={2} />
              <b>{pending}</b>
            </>
          )}
        </span>
      </div>
    </div>
  );
}
