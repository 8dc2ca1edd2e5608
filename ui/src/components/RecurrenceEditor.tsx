import type { Recurrence } from "../model/records";
import {
  shownCount,
  shownUntil,
  toggleWeekday,
  withCount,
  withEnd,
  withFreq,
  withInterval,
  withUntil,
} from "../model/recurrenceEdits";
import { DateField, Field, Select } from "./Field";
import { Segmented } from "./Segmented";
import "../styles/sheets.css";

interface RecurrenceEditorProps {
  /** The edited item's rule. */
  value: Recurrence;
  /** The item's due day, as a local date. */
  baseDate: Date;
  onChange: (rule: Recurrence) => void;
}

const FREQUENCIES = [
  { value: "none", label: "No repetir" },
  { value: "daily", label: "Diaria" },
  { value: "weekly", label: "Semanal" },
  { value: "monthly", label: "Mensual" },
];

const UNITS: Record<string, string> = { daily: "día(s)", weekly: "semana(s)", monthly: "mes(es)" };

const ENDS = [
  { value: "never", label: "Nunca" },
  { value: "until", label: "En fecha" },
  { value: "count", label: "Tras N veces" },
];

/** The weekday buttons from Monday, each with its weekday number (0 = Sunday). */
const WEEKDAYS = ["L", "M", "X", "J", "V", "S", "D"].map((label, index) => ({ value: (index + 1) % 7, label }));

/** The repetition rule of an item: frequency, interval, weekdays and end. */
export function RecurrenceEditor({ value, baseDate, onChange }: RecurrenceEditorProps) {
  const weekdays = Array.isArray(value.weekdays) ? value.weekdays : [];
  const repeats = value.freq !== "none";
  return (
    <>
      <Field caption="Repetir">
        <Select value={value.freq} choices={FREQUENCIES} onChange={(freq) => onChange(withFreq(value, freq, baseDate))} />
      </Field>
      {repeats && (
        <Field caption="Cada">
          <div className="interval-field">
            <input
              type="number"
              min={1}
              value={value.interval}
              onChange={(event) => onChange(withInterval(value, event.target.value))}
            />
            <span>{UNITS[value.freq] ?? ""}</span>
          </div>
        </Field>
      )}
      {value.freq === "weekly" && (
        <div className="label">
          <span>Días de la semana</span>
          <Segmented
            variant="wrap weekday-row"
            options={WEEKDAYS}
            isActive={(day) => weekdays.includes(day)}
            onPick={(day) => onChange(toggleWeekday(value, day))}
          />
        </div>
      )}
      {repeats && (
        <Field caption="Termina">
          <Select value={value.end} choices={ENDS} onChange={(end) => onChange(withEnd(value, end, baseDate))} />
        </Field>
      )}
      {repeats && value.end === "until" && (
        <DateField caption="Hasta" value={shownUntil(value, baseDate)} onChange={(day) => onChange(withUntil(value, day))} />
      )}
      {repeats && value.end === "count" && (
        <Field caption="Veces">
          <input
            type="number"
            min={1}
            value={shownCount(value)}
            onChange={(event) => onChange(withCount(value, event.target.value))}
          />
        </Field>
      )}
    </>
  );
}
