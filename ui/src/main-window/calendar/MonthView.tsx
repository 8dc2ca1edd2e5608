import { Plus } from "lucide-react";
import { memo, useContext, useMemo, type CSSProperties } from "react";
import { CategoriesContext, MeetingDoneContext } from "../../components/contexts";
import { formatDay } from "../../model/calendar";
import { isFromOutlook, isItemDone, isMeeting, isOverdue, meetingTime, startDay } from "../../model/dayRules";
import { ganttSegments, laneCount, weekRows } from "../../model/gantt";
import type { TaskItem } from "../../model/records";
import { dragHandlers, dropHandlers, type DragActions, type DragState } from "./dragState";
import { GanttBar } from "./GanttBar";
import { itemAttributes, textOrEmpty } from "./itemLook";
import { useRangeSet } from "./rangeSet";
import { useDayItems } from "./useDayItems";
import "../../styles/calendar.css";

interface Props {
  days: readonly string[];
  weekdayLabels: readonly string[];
  tasks: readonly TaskItem[];
  today: string;
  activeCategory: string;
  selectedDate: string;
  drag: DragState;
  onOpen: (item: TaskItem, day: string) => void;
  onCreate: (day: string) => void;
  onOpenDay: (day: string) => void;
}

const CHIPS_SHOWN = 3;

/**
 * Whole weeks of the selected day's month, with Gantt rows of the range tasks. Drawn again only when
 * one of its properties changes, and then only the cells whose items or state changed.
 */
export const MonthView = memo(function MonthView({ days, weekdayLabels, tasks, today, activeCategory, selectedDate, drag, onOpen, onCreate, onOpenDay }: Props) {
  const { ranges, lanes } = useRangeSet(tasks, activeCategory);
  const byDay = useDayItems(tasks, days, activeCategory);
  const itemsOfDay = useMemo(() => new Map(days.map((day, i) => [day, byDay[i]!])), [days, byDay]);
  const month = selectedDate.slice(0, 7);
  // The same rows and bars while the days and the ranges are the same, so a drag draws again only its own.
  const rows = useMemo(() => weekRows([...days]).map((row) => ({ row, segments: ganttSegments(row, ranges, lanes) })), [days, ranges, lanes]);
  return (
    <div className="month-view">
      <div className="month-grid-head">
        {weekdayLabels.map((label) => (
          <span key={label}>{label}</span>
        ))}
      </div>
      <div className="month-grid">
        {rows.map(({ row, segments }) => {
          return (
            <div key={row[0]} className="month-week" style={{ "--lanes": laneCount(segments) } as CSSProperties}>
              {row.map((day) => (
                <MonthCell
                  key={day}
                  day={day}
                  items={itemsOfDay.get(day)!}
                  className={cellClass([day.slice(0, 7) !== month && "other-month", day === today && "today", day === selectedDate && "selected", drag.draggingId !== null && drag.dragOverKey === day && "drop-over"])}
                  today={today}
                  drag={drag.actions}
                  onOpen={onOpen}
                  onCreate={onCreate}
                  onOpenDay={onOpenDay}
                />
              ))}
              {segments.length > 0 && (
                <div className="month-gantt">
                  {segments.map((seg) => (
                    <GanttBar
                      key={seg.task.id}
                      seg={seg}
                      date={startDay(seg.task)}
                      today={today}
                      drag={drag.actions}
                      dragging={drag.draggingId === seg.task.id}
                      onOpen={onOpen}
                      compact
                    />
                  ))}
                </div>
              )}
            </div>
          );
        })}
      </div>
    </div>
  );
});

const cellClass = (classes: (string | false)[]) => ["month-cell", ...classes].filter(Boolean).join(" ");

interface CellProps {
  day: string;
  items: readonly TaskItem[];
  className: string;
  today: string;
  drag: DragActions;
  onOpen: (item: TaskItem, day: string) => void;
  onCreate: (day: string) => void;
  onOpenDay: (day: string) => void;
}

const MonthCell = memo(function MonthCell({ day, items, className, today, drag, onOpen, onCreate, onOpenDay }: CellProps) {
  const categories = useContext(CategoriesContext);
  const marks = useContext(MeetingDoneContext);
  return (
    <div className={className} data-day={day} onClick={() => onOpenDay(day)} {...dropHandlers(drag, day)}>
      <div className="month-cell-head">
        <span className="month-daynum">{formatDay(day, "d")}</span>
        <button
          type="button"
          className="month-add"
          title="Nueva tarea"
          onClick={(event) => {
            event.stopPropagation();
            onCreate(day);
          }}
        >
          <Plus size={13} />
        </button>
      </div>
      <div className="month-chips">
        {items.slice(0, CHIPS_SHOWN).map((item) => {
          const chipClasses = ["month-chip", isItemDone(item, day, marks) && "completed", isOverdue(item, today) && "overdue"];
          return (
            <button
              key={item.id}
              type="button"
              className={chipClasses.filter(Boolean).join(" ")}
              {...itemAttributes(item, categories)}
              {...dragHandlers(drag, item.id, !isFromOutlook(item))}
              onClick={(event) => {
                event.stopPropagation();
                onOpen(item, day);
              }}
            >
              <span className="chip-dot" />
              <span className="chip-text">
                {isMeeting(item) && <span className="chip-time">{meetingTime(item)}</span>}
                {textOrEmpty(item.title)}
              </span>
            </button>
          );
        })}
        {items.length > CHIPS_SHOWN && <span className="month-more">+{items.length - CHIPS_SHOWN} más</span>}
      </div>
    </div>
  );
});
