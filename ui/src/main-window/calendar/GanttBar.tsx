import { Check, Flag } from "lucide-react";
import { memo, useContext } from "react";
import { CategoriesContext } from "../../components/contexts";
import { clampedProgress, isDoneOn, isFromOutlook, isOverdue } from "../../model/dayRules";
import type { GanttSegment, TaskItem } from "../../model/records";
import { dragHandlers, type DragActions } from "./dragState";
import { itemAttributes, textOrEmpty } from "./itemLook";

interface Props {
  seg: GanttSegment;
  /** The range task's first day. */
  date: string;
  today: string;
  drag: DragActions;
  /** Whether this bar's task is the one dragged. */
  dragging: boolean;
  onOpen: (item: TaskItem, day: string) => void;
  /** Given in the week only: month bars have no check box. */
  onToggle?: (id: string, day: string) => void;
  compact?: boolean;
}

/** One bar of a range task within a row of days; drawn again only when one of its properties changes. */
export const GanttBar = memo(function GanttBar({ seg, date, today, drag, dragging, onOpen, onToggle, compact = false }: Props) {
  const categories = useContext(CategoriesContext);
  const { task } = seg;
  const done = isDoneOn(task, date);
  const progress = clampedProgress(task);
  const title = textOrEmpty(task.title);
  const classes = [
    "gantt-bar",
    compact && "compact",
    seg.isStart && "is-start",
    seg.isEnd && "is-end",
    done && "completed",
    isOverdue(task, today) && "overdue",
    dragging && "dragging",
  ];
  const { style, ...attributes } = itemAttributes(task, categories);
  return (
    <div
      className={classes.filter(Boolean).join(" ")}
      {...attributes}
      style={{ ...style, gridColumn: `${seg.colStart + 1} / span ${seg.span}`, gridRow: seg.lane + 1 }}
      {...dragHandlers(drag, task.id, !isFromOutlook(task))}
    >
      {onToggle && seg.isStart && (
        <button type="button" className="gantt-check" title={done ? "Marcar pendiente" : "Marcar completada"} onClick={() => onToggle(task.id, date)}>
          {done && <Check size={11} />}
        </button>
      )}
      <button type="button" className="gantt-body" title={`${title} · avance ${progress}%`} onClick={() => onOpen(task, date)}>
        {seg.isStart && <span className="gantt-cap">▸</span>}
        <span className="gantt-title">{title}</span>
        {seg.isEnd && (
          <span className="gantt-flag">
            <Flag size={compact ? 10 : 11} />
            {!compact && `entrega · ${progress}%`}
          </span>
        )}
      </button>
    </div>
  );
});
