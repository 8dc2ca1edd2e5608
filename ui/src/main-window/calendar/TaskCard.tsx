import { Bell, Check, Clock, Flag, Repeat, Video } from "lucide-react";
import { memo, useContext } from "react";
import { categoryIcon } from "../../components/categoryIcon";
import { CategoriesContext, MeetingDoneContext } from "../../components/contexts";
import { findCategory } from "../../model/categories";
import { formatDay } from "../../model/calendar";
import { dayDistance } from "../../model/days";
import {
  clampedProgress,
  dueDay,
  isItemDone,
  isMeeting,
  isOverdue,
  isRangeTask,
  isRecurring,
  meetingTime,
  rangeStatus,
  startDay,
  totalDays,
} from "../../model/dayRules";
import { recurrenceSummary, repeatEveryText } from "../../model/recurrence";
import type { TaskItem } from "../../model/records";
import { itemAttributes, textOrEmpty } from "./itemLook";

interface Props {
  task: TaskItem;
  day: string;
  today: string;
  onToggle: (id: string, day: string) => void;
  onOpen: (item: TaskItem) => void;
}

/** One item of the day list: its check box, title, notes and chips. */
export const TaskCard = memo(function TaskCard({ task, day, today, onToggle, onOpen }: Props) {
  const categories = useContext(CategoriesContext);
  const marks = useContext(MeetingDoneContext);
  const done = isItemDone(task, day, marks);
  const overdue = isOverdue(task, today);
  const meeting = isMeeting(task);
  const checkTitle = meeting ? (done ? "Marcar no atendida" : "Marcar atendida") : done ? "Marcar pendiente" : "Marcar completada";
  const notes = textOrEmpty(task.notes);
  return (
    <article className={["task-card", done && "completed", overdue && "overdue"].filter(Boolean).join(" ")} {...itemAttributes(task, categories)}>
      <button type="button" className="check-button" title={checkTitle} onClick={() => onToggle(task.id, day)}>
        {done && <Check size={14} />}
      </button>
      <button type="button" className="task-content" onClick={() => onOpen(task)}>
        <span className="task-title">{textOrEmpty(task.title)}</span>
        {notes !== "" && <span className="task-notes">{notes}</span>}
        <span className="task-meta">
          <TaskChips task={task} day={day} overdue={overdue} done={done} />
        </span>
      </button>
    </article>
  );
});

function TaskChips({ task, day, overdue, done }: { task: TaskItem; day: string; overdue: boolean; done: boolean }) {
  const categories = useContext(CategoriesContext);
  const category = findCategory(categories, task.category);
  const CategoryGlyph = categoryIcon(category?.icon ?? "");
  const range = isRangeTask(task);
  const dayNumber = dayDistance(startDay(task), day) + 1;
  const total = totalDays(task);
  const status = range ? rangeStatus(task, day) : undefined;
  const summary = isRecurring(task) ? recurrenceSummary(task.recurrence) : "";
  const repeat = !isMeeting(task) && typeof task.repeatEvery === "number" && task.repeatEvery > 0 ? repeatEveryText(task.repeatEvery) : "";
  const due = formatDay(dueDay(task), "d MMM");
  return (
    <>
      {isMeeting(task) && (
        <span className="meta-time">
          <Clock size={13} /> {meetingTime(task)}
        </span>
      )}
      <span className="category-chip">
        {isMeeting(task) ? <Video size={13} /> : <CategoryGlyph size={13} />}
        {isMeeting(task) ? "Reunión" : (category?.name ?? textOrEmpty(task.category))}
      </span>
      {range && dayNumber >= 1 && dayNumber <= total && (
        <span className="span-chip" title={`Cronograma · entrega ${due}`}>
          <Flag size={12} /> Día {dayNumber}/{total} · entrega {due}
        </span>
      )}
      {range && (
        <span className={["progress-chip", status?.behind && !done && "behind"].filter(Boolean).join(" ")} title="Avance reportado">
          <span className="progress-chip-bar">
            <span style={{ width: `${clampedProgress(task)}%` }} />
          </span>
          {clampedProgress(task)}%
        </span>
      )}
      {overdue && <span className="overdue-chip">Vencida · {due}</span>}
      {summary !== "" && (
        <span className="repeat-chip" title={summary}>
          <Repeat size={12} /> {summary}
        </span>
      )}
      {repeat !== "" && (
        <span className="repeat-chip" title={`Recordatorio ${repeat}`}>
          <Bell size={12} /> {repeat}
        </span>
      )}
    </>
  );
}
