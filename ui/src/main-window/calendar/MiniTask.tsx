import { Check, Repeat, Video } from "lucide-react";
import { memo, useContext } from "react";
import { CategoriesContext, MeetingDoneContext } from "../../components/contexts";
import { isFromOutlook, isItemDone, isMeeting, isOverdue, isRecurring, meetingTime } from "../../model/dayRules";
import type { TaskItem } from "../../model/records";
import { dragHandlers, type DragActions } from "./dragState";
import { itemAttributes, textOrEmpty } from "./itemLook";

interface Props {
  task: TaskItem;
  day: string;
  today: string;
  drag: DragActions;
  /** Whether this item is the one dragged. */
  dragging: boolean;
  onToggle: (id: string, day: string) => void;
  onOpen: (item: TaskItem, day: string) => void;
}

/** A compact card of an item in a week column; drawn again only when one of its properties changes. */
export const MiniTask = memo(function MiniTask({ task, day, today, drag, dragging, onToggle, onOpen }: Props) {
  const categories = useContext(CategoriesContext);
  const marks = useContext(MeetingDoneContext);
  const done = isItemDone(task, day, marks);
  const classes = ["mini-task", done && "completed", isOverdue(task, today) && "overdue", dragging && "dragging"];
  const checkTitle = done ? "Quitar del checklist" : isMeeting(task) ? "Marcar atendida" : "Marcar completada";
  return (
    <div className={classes.filter(Boolean).join(" ")} {...itemAttributes(task, categories)} {...dragHandlers(drag, task.id, !isFromOutlook(task))}>
      <button type="button" className="mini-check" title={checkTitle} onClick={() => onToggle(task.id, day)}>
        {done && <Check size={12} />}
      </button>
      <button type="button" className="mini-body" onClick={() => onOpen(task, day)}>
        <span className="mini-time">
          {isMeeting(task) ? (
            <>
              {meetingTime(task)} <Video size={11} />
            </>
          ) : isRecurring(task) ? (
            <Repeat size={11} />
          ) : null}
        </span>
        <span className="mini-title">{textOrEmpty(task.title)}</span>
      </button>
    </div>
  );
});
