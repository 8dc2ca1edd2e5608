import type { ReactNode } from "react";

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
