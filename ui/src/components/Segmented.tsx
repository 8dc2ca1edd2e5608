import type { CSSProperties, ReactNode } from "react";

export interface SegmentedOption<T> {
  value: T;
  label: ReactNode;
  title?: string;
  style?: CSSProperties;
}

interface SegmentedProps<T> {
  options: readonly SegmentedOption<T>[];
  /** Whether an option is the active one. */
  isActive: (value: T) => boolean;
  onPick: (value: T) => void;
  /** Extra classes: "wrap", "weekday-row". */
  variant?: string;
}

/** A row of buttons of which some are active; a click hands the option's value over. */
export function Segmented<T>({ options, isActive, onPick, variant }: SegmentedProps<T>) {
  return (
    <div className={variant ? `segmented ${variant}` : "segmented"}>
      {options.map((option, index) => (
        <button
          key={index}
          type="button"
          className={isActive(option.value) ? "active" : undefined}
          aria-pressed={isActive(option.value)}
          title={option.title}
          style={option.style}
          onClick={() => onPick(option.value)}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}
