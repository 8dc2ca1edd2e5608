import { ListChecks, Video, X } from "lucide-react";
import { useContext, type FormEvent } from "react";
import { useSheetFocus } from "../../components/useSheetFocus";
import { DateField, Field } from "../../components/Field";
import { RangeEditor } from "../../components/RangeEditor";
import { ProgressControl } from "../../components/ProgressControl";
import { RecurrenceEditor } from "../../components/RecurrenceEditor";
import { Segmented } from "../../components/Segmented";
import { CategoriesContext } from "../../components/contexts";
import { dayOf, parseDay, timeOf } from "../../model/days";
import { dueDay, isMeeting, isRangeTask, setProgress } from "../../model/dayRules";
import { editorHeading } from "../../model/editorTexts";
import { withKind, withMeetingDay, withMeetingTime } from "../../model/itemEdits";
import type { ItemKind, TaskItem } from "../../model/records";
import { accentStyle } from "../../components/accentStyle";
import { SheetFooter } from "../SheetFooter";
import "../../styles/sheets.css";

interface TaskEditorProps {
  /** The working copy. */
  task: TaskItem;
  onChange: (item: TaskItem) => void;
  onClose: () => void;
  onSave: (item: TaskItem) => void;
  onDelete: (id: string) => void;
}

const KINDS = [
  { value: "task" as ItemKind, label: <><ListChecks size={15} />Tarea</> },
  { value: "meeting" as ItemKind, label: <><Video size={15} />Reunión</> },
];

const LINK_PLACEHOLDER = "https://meet.google.com/abc-defg-hij…";

/** The sheet that edits one task or meeting; every change goes out as a new working copy. */
export function TaskEditor({ task, onChange, onClose, onSave, onDelete }: TaskEditorProps) {
  const sheetFocus = useSheetFocus<HTMLDivElement>();
  const categories = useContext(CategoriesContext);
  const meeting = isMeeting(task);
  const range = !meeting && isRangeTask(task);
  const change = (fields: Partial<TaskItem>) => onChange({ ...task, ...fields });
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onSave(task);
  };
  return (
    <div className="sheet-backdrop" ref={sheetFocus}>
      <form className="sheet task-editor" data-kind={task.kind} onSubmit={submit}>
        <div className="sheet-head">
          <h2>{editorHeading(task)}</h2>
          <button type="button" className="icon-button" title="Cerrar" aria-label="Cerrar" onClick={onClose}>
            <X size={18} />
          </button>
        </div>
        <div className="label">
          <span>Tipo</span>
          <Segmented
            options={KINDS}
            isActive={(kind) => kind === (meeting ? "meeting" : "task")}
            onPick={(kind) => onChange(withKind(task, kind))}
          />
        </div>
        <Field caption="Título">
          <input autoFocus value={task.title ?? ""} onChange={(event) => change({ title: event.target.value })} />
        </Field>
        <Field caption="Descripción">
          <textarea
            rows={3}
            value={task.notes ?? ""}
            placeholder={meeting ? "Ubicación, agenda, notas…" : "Detalles de la tarea…"}
            onChange={(event) => change({ notes: event.target.value })}
          />
        </Field>
        {meeting ? (
          <>
            <div className="field-grid">
              <DateField caption="Fecha" value={dayOf(task.dueAt)} onChange={(day) => onChange(withMeetingDay(task, day))} />
              <Field caption="Hora">
                <input
                  type="time"
                  value={timeOf(task.dueAt)}
                  onChange={(event) => onChange(withMeetingTime(task, event.target.value))}
                />
              </Field>
            </div>
            <Field caption="Enlace de la reunión">
              <input
                type="url"
                value={task.link ?? ""}
                placeholder={LINK_PLACEHOLDER}
                onChange={(event) => change({ link: event.target.value })}
              />
            </Field>
          </>
        ) : (
          <>
            <RangeEditor task={task} onChange={onChange} />
            {range && (
              <ProgressControl
                task={task}
                date={new Date()}
                onChange={(value) => onChange(setProgress(task, value))}
              />
            )}
          </>
        )}
        {!range && (
          <RecurrenceEditor
            value={task.recurrence}
            baseDate={parseDay(dueDay(task))}
            onChange={(recurrence) => change({ recurrence })}
          />
        )}
        <div className="label">
          <span>Categoría</span>
          <Segmented
            variant="wrap category-row"
            options={categories.map((category) => ({
              value: category.id,
              label: category.name,
              style: accentStyle(category.color),
            }))}
            isActive={(id) => id === task.category}
            onPick={(category) => change({ category })}
          />
        </div>
        <SheetFooter onDelete={() => onDelete(task.id)}>
          <button type="button" onClick={onClose}>
            Cancelar
          </button>
          <button type="submit" className="primary">
            Guardar
          </button>
        </SheetFooter>
      </form>
    </div>
  );
}
