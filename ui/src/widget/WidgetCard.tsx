import { Bell, Check, CheckCheck, ChevronUp, Clock, Maximize2, Plus, Repeat, Video } from "lucide-react";
import { findCategory } from "../model/categories";
import { isMeeting } from "../model/dayRules";
import type { Category, TaskItem } from "../model/records";
import { accentStyle } from "../components/accentStyle";
import { WidgetClock } from "./WidgetClock";
import { heroDate, isWidgetOverdue, rangeText, secondLine, type WidgetDay } from "./widgetRules";

interface Props {
  now: Date;
  day: WidgetDay;
  categories: readonly Category[];
  onQuickAdd: () => void;
  onOpenMain: () => void;
  onCollapse: () => void;
  onToggle: (id: string) => void;
  onDetail: (item: TaskItem) => void;
}

const DRAG = { "data-drag-region": "true" };

/** The expanded face: today's date, the clock, the counts and the pending items. */
export function WidgetCard({ now, day, categories, onQuickAdd, onOpenMain, onCollapse, onToggle, onDetail }: Props) {
  const clear = day.pending.length === 0;
  return (
    <div className="widget">
      <header className="widget-hero" {...DRAG}>
        <div className="widget-hero-bar" {...DRAG}>
          <span className="widget-hero-date" {...DRAG}>
            {heroDate(now)}
          </span>
          <button type="button" className="widget-icon-btn" title="Nueva tarea rápida" onClick={onQuickAdd}>
            <Plus size={16} />
          </button>
          <button type="button" className="widget-icon-btn" title="Abrir Quorvel" onClick={onOpenMain}>
            <Maximize2 size={14} />
          </button>
          <button type="button" className="widget-icon-btn" title="Replegar a pestaña" onClick={onCollapse}>
            <ChevronUp size={16} />
          </button>
        </div>
        <WidgetClock now={now} large />
        <span className={clear ? "widget-pill clear" : "widget-pill"}>
          {clear ? <CheckCheck size={13} /> : <Bell size={13} />}
          {day.pendingText}
        </span>
      </header>
      <div className="widget-progress">
        <div className="widget-progress-track">
          <div className="widget-progress-fill" style={{ width: `${day.percent}%` }} />
        </div>
        <span>
          {day.done}/{day.list.length}
        </span>
      </div>
      <div className="widget-list">
        {clear ? (
          <div className="widget-empty">{day.list.length === 0 ? "Sin nada para hoy" : "¡Todo listo por hoy!"}</div>
        ) : (
          day.pending.map((item) => (
            <WidgetRow key={item.id} item={item} now={now} categories={categories} onToggle={onToggle} onDetail={onDetail} />
          ))
        )}
      </div>
    </div>
  );
}

interface RowProps {
  item: TaskItem;
  now: Date;
  categories: readonly Category[];
  onToggle: (id: string) => void;
  onDetail: (item: TaskItem) => void;
}

function WidgetRow({ item, now, categories, onToggle, onDetail }: RowProps) {
  const meeting = isMeeting(item);
  const overdue = isWidgetOverdue(item, now);
  const style = meeting ? undefined : accentStyle(findCategory(categories, item.category)?.color);
  return (
    <div
      className={overdue ? "widget-task overdue" : "widget-task"}
      data-source={item.source}
      data-kind={item.kind}
      style={style}
    >
      <button
        type="button"
        className="widget-check"
        title={meeting ? "Marcar atendida" : "Marcar completada"}
        onClick={() => onToggle(item.id)}
      >
        <Check size={12} />
      </button>
      <button type="button" className="widget-task-body" title="Ver detalle" onClick={() => onDetail(item)}>
        <span className="widget-task-title">{item.title}</span>
        <SecondLine item={item} now={now} categories={categories} />
      </button>
    </div>
  );
}

function SecondLine({ item, now, categories }: { item: TaskItem; now: Date; categories: readonly Category[] }) {
  const line = secondLine(item, now, categories);
  switch (line.kind) {
    case "meeting":
      return (
        <span className="widget-task-time">
          <Video size={11} />
          {line.time} · Reunión
        </span>
      );
    case "range":
      return (
        <span className="widget-task-time">
          <span className={line.status.behind ? "widget-range behind" : "widget-range"}>
            {rangeText(line.status)}
            <span className="widget-range-bar">
              <i style={{ width: `${line.status.progress}%` }} />
            </span>
            {line.status.progress}%
          </span>
        </span>
      );
    case "overdue":
      return (
        <span className="widget-task-time">
          <span className="widget-overdue">{line.text}</span>
        </span>
      );
    case "plain":
      return (
        <span className="widget-task-time">
          {line.recurring ? <Repeat size={11} /> : <Clock size={11} />}
          {line.category}
        </span>
      );
  }
}
