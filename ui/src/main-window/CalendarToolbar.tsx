import { ChevronLeft, ChevronRight, PanelRight, Plus, Video } from "lucide-react";
import { memo } from "react";
import { calendarViews, type CalendarView } from "../model/calendar";

interface Props {
  view: CalendarView;
  onView: (view: CalendarView) => void;
  onPrevious: () => void;
  onNext: () => void;
  onToday: () => void;
  onShowWidget: () => void;
  onNewMeeting: () => void;
  onNewTask: () => void;
}

/** Navigation, the view switch and the buttons that show the widget and create items; drawn again only when one of its properties changes. */
export const CalendarToolbar = memo(function CalendarToolbar({ view, onView, onPrevious, onNext, onToday, onShowWidget, onNewMeeting, onNewTask }: Props) {
  return (
    <div className="calendar-toolbar">
      <div className="cal-nav">
        <button type="button" className="icon-button" title="Anterior" onClick={onPrevious}>
          <ChevronLeft size={18} />
        </button>
        <button type="button" className="today-btn" onClick={onToday}>
          Hoy
        </button>
        <button type="button" className="icon-button" title="Siguiente" onClick={onNext}>
          <ChevronRight size={18} />
        </button>
      </div>
      <div className="view-switch">
        {calendarViews.map(({ id, label }) => (
          <button key={id} type="button" className={id === view ? "active" : undefined} onClick={() => onView(id)}>
            {label}
          </button>
        ))}
      </div>
      <div className="toolbar-right">
        <button type="button" className="ghost-btn" title="Mostrar widget flotante" onClick={onShowWidget}>
          <PanelRight size={16} />
          <span className="btn-label">Mostrar widget</span>
        </button>
        <button type="button" className="ghost-btn" title="Nueva reunión" onClick={onNewMeeting}>
          <Video size={16} />
          <span className="btn-label">Reunión</span>
        </button>
        <button type="button" className="primary" onClick={onNewTask}>
          <Plus size={17} />
          <span className="btn-label-main">Nueva tarea</span>
        </button>
      </div>
    </div>
  );
});
