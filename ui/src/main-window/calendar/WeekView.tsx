import { Plus } from "lucide-react";
import { memo, useMemo } from "react";
import { formatDay } from "../../model/calendar";
import { startDay } from "../../model/dayRules";
import { ganttSegments, laneCount } from "../../model/gantt";
import type { TaskItem } from "../../model/records";
import { dropHandlers, type DragActions, type DragState } from "./dragState";
import { GanttBar } from "./GanttBar";
import { InSight } from "./inSight";
import { MiniTask } from "./MiniTask";
import { useRangeSet } from "./rangeSet";
import { useDayItems } from "./useDayItems";
import "../../styles/calendar.css";

interface Props {
  days: readonly string[];
  tasks: readonly TaskItem[];
  today: string;
  activeCategory: string;
  drag: DragState;
  onToggle: (id: string, day: string) => void;
  onOpen: (item: TaskItem, day: string) => void;
  onCreate: (day: string) => void;
  onOpenDay: (day: string) => void;
}

/**
 * Seven day columns under a Gantt strip of the range tasks that touch the week. Drawn again only
 * when one of its properties changes, and then only the columns whose items or state changed.
 */
export const WeekView = memo(function WeekView({ days, tasks, today, activeCategory, drag, onToggle, onOpen, onCreate, onOpenDay }: Props) {
  const { ranges, lanes } = useRangeSet(tasks, activeCategory);
  const byDay = useDayItems(tasks, days, activeCategory);
  // The same bars while the days and the ranges are the same, so a drag draws again only its own.
  const segments = useMemo(() => ganttSegments(days, ranges, lanes), [days, ranges, lanes]);
  return (
    <div className="week-view">
      {segments.length > 0 && (
        <div className="week-gantt" style={{ gridTemplateRows: `repeat(${laneCount(segments)}, 26px)` }}>
          {segments.map((seg) => (
            <GanttBar
              key={seg.task.id}
              seg={seg}
              date={startDay(seg.task)}
              today={today}
              drag={drag.actions}
              dragging={drag.draggingId === seg.task.id}
              onOpen={onOpen}
              onToggle={onToggle}
            />
          ))}
        </div>
      )}
      <div className="week-cols">
        {days.map((day, i) => (
          <WeekColumn
            key={day}
            day={day}
            items={byDay[i]!}
            today={today}
            drag={drag.actions}
            draggingId={drag.draggingId}
            dropOver={drag.draggingId !== null && drag.dragOverKey === day}
            onToggle={onToggle}
            onOpen={onOpen}
            onCreate={onCreate}
            onOpenDay={onOpenDay}
          />
        ))}
      </div>
    </div>
  );
});

/** Cards a column draws at first and adds as its end comes near the sight; about a card's height with its gap. */
const CARDS_AT_A_TIME = 24;
const CARD_HEIGHT = 46;

interface ColumnProps {
  day: string;
  items: readonly TaskItem[];
  today: string;
  drag: DragActions;
  draggingId: string | null;
  /** Whether an item is dragged over this day. */
  dropOver: boolean;
  onToggle: (id: string, day: string) => void;
  onOpen: (item: TaskItem, day: string) => void;
  onCreate: (day: string) => void;
  onOpenDay: (day: string) => void;
}

const WeekColumn = memo(function WeekColumn({ day, items, today, drag, draggingId, dropOver, onToggle, onOpen, onCreate, onOpenDay }: ColumnProps) {
  const classes = ["week-col", day === today && "today", dropOver && "drop-over"];
  return (
    <div className={classes.filter(Boolean).join(" ")} data-day={day} {...dropHandlers(drag, day)}>
      <button type="button" className="week-col-head" title="Ver día" onClick={() => onOpenDay(day)}>
        <span className="week-col-weekday">{formatDay(day, "EEE")}</span>
        <strong className="week-col-daynum">{formatDay(day, "d")}</strong>
      </button>
      <div className="week-col-body">
        <InSight
          entries={items}
          share={CARDS_AT_A_TIME}
          entryHeight={CARD_HEIGHT}
          render={(item) => <MiniTask key={item.id} task={item} day={day} today={today} drag={drag} dragging={draggingId === item.id} onToggle={onToggle} onOpen={onOpen} />}
        />
      </div>
      <button type="button" className="week-add" title="Nueva tarea" onClick={() => onCreate(day)}>
        <Plus size={15} />
      </button>
    </div>
  );
});
