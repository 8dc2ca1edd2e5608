import { Check, ExternalLink, Pencil, X } from "lucide-react";
import { useContext } from "react";
import { useSheetFocus } from "../../components/useSheetFocus";
import { ItemDetail } from "../../components/ItemDetail";
import { ProgressControl } from "../../components/ProgressControl";
import { findCategory } from "../../model/categories";
import { CategoriesContext, MeetingDoneContext } from "../../components/contexts";
import { isFromOutlook, isItemDone, isMeeting, isRangeTask } from "../../model/dayRules";
import type { SourceEmail, TaskItem } from "../../model/records";
import { accentStyle } from "../../components/accentStyle";
import { SheetFooter } from "../SheetFooter";
import "../../styles/sheets.css";

interface DetailSheetProps {
  task: TaskItem;
  /** The day the detail was opened for. */
  date: Date;
  onClose: () => void;
  onEdit: (item: TaskItem) => void;
  onToggle: (id: string, day: Date) => void;
  onDelete: (id: string) => void;
  onOpenLink: (url: string) => void;
  onProgress: (id: string, value: number) => void;
  onOpenMail: (mail: { mailId: string; messageId: string }) => void;
}

/** One item, read-only, with the actions that make sense on it, over the main window. */
export function DetailSheet(props: DetailSheetProps) {
  const sheetFocus = useSheetFocus<HTMLDivElement>();
  const { task, date, onClose, onEdit, onToggle, onDelete, onOpenLink, onProgress, onOpenMail } = props;
  const categories = useContext(CategoriesContext);
  const marks = useContext(MeetingDoneContext);
  const meeting = isMeeting(task);
  const fromBackEnd = isFromOutlook(task);
  const category = findCategory(categories, task.category);
  const done = isItemDone(task, date, marks);
  const link = meeting && typeof task.link === "string" ? task.link : "";
  const plainTask = !meeting && !fromBackEnd;
  return (
    <div className="sheet-backdrop" ref={sheetFocus}>
      <section
        className="sheet detail-sheet"
        data-kind={task.kind}
        data-source={task.source}
        style={plainTask ? accentStyle(category?.color) : undefined}
      >
        <div className="sheet-head">
          <h2>{meeting ? "Reunión" : "Detalle de tarea"}</h2>
          <button type="button" className="icon-button" title="Cerrar" aria-label="Cerrar" onClick={onClose}>
            <X size={18} />
          </button>
        </div>
        <ItemDetail
          item={task}
          day={date}
          category={category}
          done={done}
          onOpenLink={onOpenLink}
          onOpenMail={(mail: SourceEmail) => onOpenMail({ mailId: mail.mailId, messageId: mail.messageId })}
        />
        {isRangeTask(task) && (
          <ProgressControl task={task} date={new Date()} onChange={(value) => onProgress(task.id, value)} />
        )}
        <SheetFooter onDelete={fromBackEnd ? undefined : () => onDelete(task.id)}>
          <button type="button" onClick={() => onToggle(task.id, date)}>
            <Check size={16} />
            {done ? "Reabrir" : meeting ? "Atendida" : "Completar"}
          </button>
          {!fromBackEnd && (
            <button type="button" className={meeting ? undefined : "primary"} onClick={() => onEdit(task)}>
              <Pencil size={16} />
              Editar
            </button>
          )}
          {meeting && link && (
            <button type="button" className="primary" onClick={() => onOpenLink(link)}>
              <ExternalLink size={16} />
              Unirse
            </button>
          )}
        </SheetFooter>
      </section>
    </div>
  );
}
