import { CalendarDays, CalendarRange } from "lucide-react";
import { dueDay, isRangeTask, startDay } from "../model/dayRules";
import { rangeHint, repeatChoiceText, REPEAT_CHOICES } from "../model/editorTexts";
import {
  asRange,
  asSingleDay,
  earliestRangeEnd,
  withDueDay,
  withRangeEnd,
  withRangeStart,
  withRepeatEvery,
} from "../model/itemEdits";
import type { TaskItem } from "../model/records";
import { DateField, Field, Select, SettledDateField } from "./Field";
import { Segmented } from "./Segmented";
import "../styles/sheets.css";

interface RangeEditorProps {
  task: TaskItem;
  onChange: (item: TaskItem) => void;
}

const DURATIONS = [
  { value: false, label: <><CalendarDays size={15} />Un día</> },
  { value: true, label: <><CalendarRange size={15} />Rango de fechas</> },
];

/** Duration, dates and reminder repetition of a task. */
export function RangeEditor({ task, onChange }: RangeEditorProps) {
  const range = isRangeTask(task);
  const repeat = typeof task.repeatEvery === "number" ? task.repeatEvery : 0;
  const repeatChoices = REPEAT_CHOICES.map((minutes) => ({ value: minutes, label: repeatChoiceText(minutes, range) }));
  return (
    <>
      <div className="label">
        <span>Duración</span>
        <Segmented
          options={DURATIONS}
          isActive={(value) => value === range}
          onPick={(value) => {
            if (value !== range) onChange(value ? asRange(task) : asSingleDay(task));
          }}
        />
      </div>
      {range ? (
        <>
          <div className="field-grid split">
            {/* Each end pushes the other along only once the user has settled on a day. */}
            <SettledDateField caption="Inicio" value={startDay(task)} onSettle={(day) => onChange(withRangeStart(task, day))} />
            <SettledDateField
              caption="Fin (entrega)"
              value={dueDay(task)}
              min={earliestRangeEnd(task)}
              onSettle={(day) => onChange(withRangeEnd(task, day))}
            />
          </div>
          <span className="span-hint">{rangeHint(task)}</span>
        </>
      ) : (
        <DateField caption="Fecha" value={dueDay(task)} onChange={(day) => onChange(withDueDay(task, day))} />
      )}
      <Field caption={range ? "Avisos de avance" : "Repetir aviso"}>
        <Select<number> value={repeat} choices={repeatChoices} onChange={(minutes) => onChange(withRepeatEvery(task, minutes))} />
      </Field>
    </>
  );
}
