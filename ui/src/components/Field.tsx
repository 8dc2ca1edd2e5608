import { useRef, useState, type ReactNode } from "react";

interface FieldProps {
  caption: string;
  children: ReactNode;
}

/** A form field: its caption, then the control. */
export function Field({ caption, children }: FieldProps) {
  return (
    <label className="label">
      <span>{caption}</span>
      {children}
    </label>
  );
}

interface DateFieldProps {
  caption: string;
  value: string;
  min?: string;
  /** The typed day, or the empty text when the field was emptied. */
  onChange: (day: string) => void;
}

export function DateField({ caption, value, min, onChange }: DateFieldProps) {
  return (
    <Field caption={caption}>
      <input type="date" value={value} min={min} onChange={(event) => onChange(event.target.value)} />
    </Field>
  );
}

interface SettledDateFieldProps {
  caption: string;
  value: string;
  min?: string;
  /** The day the user settled on, or the empty text when the field was emptied. */
  onSettle: (day: string) => void;
}

/** A picker's new value is a day picked in the month it shows; any other is a month stepped. */
function isDayPicked(shown: string, next: string): boolean {
  return next !== "" && shown.slice(0, 7) === next.slice(0, 7);
}

/** What a settled date field shows before the user settles: typed digits, or a month the picker stepped to. */
interface Draft {
  day: string;
  typed: boolean;
}

/**
 * A date field whose value counts only once the user has settled on a day: a day picked in the
 * picker's month, Enter, or the field left after typing. Meanwhile it shows what is being typed digit
 * by digit, or the days the picker's month arrows step through: values that are no choice of the
 * user's. A stepped month is dropped when the field is left or Escape is pressed, and so is a typed
 * draft on Escape. Typed values come with a key held down in the field; the picker's come without one.
 * A day picked in the picker also leaves the field, so that the next click and the next digits reach
 * what the user aims at instead of the field the picker belonged to.
 */
export function SettledDateField({ caption, value, min, onSettle }: SettledDateFieldProps) {
  const [draft, setDraft] = useState<Draft | null>(null);
  const keyHeld = useRef(false);
  const shown = draft?.day ?? value;
  const settleOn = (day: string) => {
    setDraft(null);
    if (day !== value) onSettle(day);
  };
  const settle = () => {
    if (draft === null) return;
    if (draft.typed) settleOn(draft.day);
    else setDraft(null);
  };
  return (
    <Field caption={caption}>
      <input
        type="date"
        value={shown}
        min={min}
        onChange={(event) => {
          const next = event.target.value;
          if (!keyHeld.current && isDayPicked(shown, next)) {
            settleOn(next);
            event.target.blur();
          } else {
            setDraft({ day: next, typed: keyHeld.current });
          }
        }}
        onBlur={() => {
          keyHeld.current = false;
          settle();
        }}
        onKeyDown={(event) => {
          keyHeld.current = true;
          if (event.key === "Enter") settle();
          if (event.key === "Escape" && draft !== null) {
            event.preventDefault();
            setDraft(null);
          }
        }}
        onKeyUp={() => {
          keyHeld.current = false;
        }}
      />
    </Field>
  );
}

export interface Choice<T extends string | number> {
  value: T;
  label: string;
}

interface SelectProps<T extends string | number> {
  value: T;
  choices: readonly Choice<T>[];
  onChange: (value: T) => void;
}

/** A select of fixed choices; numbers come back as numbers. */
export function Select<T extends string | number>({ value, choices, onChange }: SelectProps<T>) {
  return (
    <select
      value={value}
      onChange={(event) => {
        const choice = choices.find((c) => String(c.value) === event.target.value);
        if (choice) onChange(choice.value);
      }}
    >
      {choices.map((choice) => (
        <option key={choice.value} value={choice.value}>
          {choice.label}
        </option>
      ))}
    </select>
  );
}
