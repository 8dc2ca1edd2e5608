import { Check, ListChecks, Video, X } from "lucide-react";
import { useEffect, useRef, useState, type FormEvent } from "react";
import { DateField, Field } from "../components/Field";
import { RangeEditor } from "../components/RangeEditor";
import { RecurrenceEditor } from "../components/RecurrenceEditor";
import { Segmented } from "../components/Segmented";
import { isRangeTask } from "../model/dayRules";
import type { Category, TaskItem } from "../model/records";
import { loadSettings } from "../model/stores";
import { accentStyle } from "../components/accentStyle";
import { emit, invokeForEffect } from "../shell/host";
import { applyStoredTheme } from "../shell/theme";
import {
  baseDay,
  blankItem,
  canSave,
  isMeetingItem,
  itemDay,
  itemTime,
  switchKind,
  withMeetingDay,
  withMeetingTime,
} from "./quickaddRules";
import "./quickadd.css";
import { logFailure } from "../shell/failures";

const THEME_EVERY_MS = 1500;

const KINDS = [
  { value: "task" as const, label: <><ListChecks size={15} />Tarea</> },
  { value: "meeting" as const, label: <><Video size={15} />Reunión</> },
];

const DRAG = { "data-drag-region": "true" };

function storedCategories(): Category[] {
  const categories = loadSettings().categories;
  return Array.isArray(categories) ? categories : [];
}

const close = () => invokeForEffect("hide_quickadd", {});

/** The quick-add window: a short form whose new task or meeting goes to the main window. */
export function QuickAddWindow() {
  // The categories are read once, for the life of the page.
  const [categories] = useState(storedCategories);
  const [item, setItem] = useState(() => blankItem(categories));
  // Whether the form still holds the blank item untouched: such a form takes the day of each showing.
  const untouched = useRef(true);
  const title = useRef<HTMLInputElement>(null);

  const edit = (next: TaskItem) => {
    untouched.current = false;
    setItem(next);
  };

  useEffect(() => {
    title.current?.focus();
    const timer = window.setInterval(applyStoredTheme, THEME_EVERY_MS);
    // The window is hidden and shown again without a reload: a blank form then takes today's day.
    const shown = () => {
      if (document.visibilityState === "visible" && untouched.current) setItem(blankItem(categories));
    };
    document.addEventListener("visibilitychange", shown);
    window.addEventListener("focus", shown);
    return () => {
      window.clearInterval(timer);
      document.removeEventListener("visibilitychange", shown);
      window.removeEventListener("focus", shown);
    };
  }, [categories]);

  const save = (event: FormEvent) => {
    event.preventDefault();
    if (!canSave(item)) return;
    emit("quickadd:create", item).catch(logFailure("emit quickadd:create"));
    untouched.current = true;
    setItem(blankItem(categories));
    close();
  };

  const meeting = isMeetingItem(item);
  return (
    <div className="quickadd" data-kind={item.kind}>
      <div className="quickadd-head" {...DRAG}>
        <h2 {...DRAG}>{meeting ? "Nueva reunión" : "Nueva tarea rápida"}</h2>
        <button type="button" className="icon-button" title="Cerrar" onClick={close}>
          <X size={18} />
        </button>
      </div>
      <form className="quickadd-form" onSubmit={save}>
        <Segmented
          options={KINDS}
          isActive={(kind) => kind === (meeting ? "meeting" : "task")}
          onPick={(kind) => edit(switchKind(item, kind))}
        />
        <input
          ref={title}
          className="quickadd-title"
          value={item.title}
          placeholder={meeting ? "Asunto de la reunión" : "¿Qué necesitas hacer?"}
          onChange={(event) => edit({ ...item, title: event.target.value })}
        />
        <Field caption="Descripción">
          <textarea
            rows={2}
            value={item.notes}
            placeholder={meeting ? "Ubicación, agenda…" : "Detalles (opcional)"}
            onChange={(event) => edit({ ...item, notes: event.target.value })}
          />
        </Field>
        {meeting ? (
          <>
            <div className="field-grid split">
              <DateField caption="Fecha" value={itemDay(item)} onChange={(day) => edit(withMeetingDay(item, day))} />
              <Field caption="Hora">
                <input type="time" value={itemTime(item)} onChange={(event) => edit(withMeetingTime(item, event.target.value))} />
              </Field>
            </div>
            <Field caption="Enlace">
              <input
                type="url"
                value={item.link ?? ""}
                placeholder="https://…"
                onChange={(event) => edit({ ...item, link: event.target.value })}
              />
            </Field>
          </>
        ) : (
          <RangeEditor task={item} onChange={edit} />
        )}
        {meeting || !isRangeTask(item) ? (
          <RecurrenceEditor value={item.recurrence} baseDate={baseDay(item)} onChange={(recurrence) => edit({ ...item, recurrence })} />
        ) : null}
        {categories.length > 0 ? (
          <div className="label">
            <span>Categoría</span>
            <Segmented
              variant="wrap"
              options={categories.map((category) => ({ value: category.id, label: category.name, style: accentStyle(category.color) }))}
              isActive={(id) => id === item.category}
              onPick={(id) => edit({ ...item, category: id })}
            />
          </div>
        ) : null}
        <div className="quickadd-actions">
          <button type="button" onClick={close}>
            Cancelar
          </button>
          <button type="submit" className="primary">
            <Check size={16} />
            Guardar
          </button>
        </div>
      </form>
    </div>
  );
}
