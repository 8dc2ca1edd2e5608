import { CalendarDays, Plus } from "lucide-react";
import { memo, useContext } from "react";
import { CategoriesContext } from "../../components/contexts";
import { findCategory } from "../../model/categories";
import { formatDay } from "../../model/calendar";
import { ALL_CATEGORIES } from "../../model/dayRules";
import type { TaskItem } from "../../model/records";
import { InSight } from "./inSight";
import { TaskCard } from "./TaskCard";
import "../../styles/calendar.css";

interface Props {
  /** The day's items, in the order the main window gives. */
  tasks: readonly TaskItem[];
  selectedDate: string;
  today: string;
  activeCategory: string;
  onToggle: (id: string, day: string) => void;
  onOpen: (item: TaskItem) => void;
  onCreate: () => void;
}

/** Cards the list draws at first and adds as its end comes near the sight; about a card's height with its gap. */
const CARDS_AT_A_TIME = 16;
const CARD_HEIGHT = 76;

/** The list of one day's items, or the empty state; drawn again only when one of its properties changes. */
export const DayView = memo(function DayView({ tasks, selectedDate, today, activeCategory, onToggle, onOpen, onCreate }: Props) {
  const categories = useContext(CategoriesContext);
  const categoryName = findCategory(categories, activeCategory)?.name ?? activeCategory;
  return (
    <div className="day-view">
      <div className="panel-head">
        <h2>{selectedDate === today ? "Hoy" : formatDay(selectedDate, "EEEE")}</h2>
        <p>
          {tasks.length} ítem(s)
          {activeCategory !== ALL_CATEGORIES && ` · ${categoryName}`}
        </p>
      </div>
      {tasks.length === 0 ? (
        <div className="empty-state">
          <span className="empty-icon">
            <CalendarDays size={28} />
          </span>
          <strong>Sin nada para este día</strong>
          <p>Crea una tarea o reunión y deja que la app te recuerde a tiempo.</p>
          <button type="button" className="primary" onClick={onCreate}>
            <Plus size={17} />
            Nueva tarea
          </button>
        </div>
      ) : (
        <div className="task-list">
          <InSight
            key={selectedDate}
            entries={tasks}
            share={CARDS_AT_A_TIME}
            entryHeight={CARD_HEIGHT}
            render={(item) => <TaskCard key={`${item.id}`} task={item} day={selectedDate} today={today} onToggle={onToggle} onOpen={onOpen} />}
          />
        </div>
      )}
    </div>
  );
});
