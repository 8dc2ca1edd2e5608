import { TrendingUp } from "lucide-react";
import type { DayLike } from "../model/days";
import { progressView } from "../model/editorTexts";
import type { TaskItem } from "../model/records";
import "../styles/sheets.css";

interface ProgressControlProps {
  task: TaskItem;
  /** The day against which progress is judged. */
  date: DayLike;
  /** Without it the control only shows the progress. */
  onChange?: (progress: number) => void;
}

/** The progress of a range task against the time elapsed, with a slider when it can be changed. */
export function ProgressControl({ task, date, onChange }: ProgressControlProps) {
  const view = progressView(task, date);
  return (
    <div className={view.behind ? "progress-control behind" : "progress-control"}>
      <div className="progress-control-head">
        <TrendingUp size={15} />
        <span>Avance</span>
        <strong>{view.percent}%</strong>
        <span className="progress-control-note">{view.note}</span>
      </div>
      <div className="progress-control-track">
        <div className="progress-control-fill" style={{ width: `${view.percent}%` }} />
        {view.showMark && view.status && (
          <div
            className="progress-control-mark"
            style={{ left: `${view.status.expected}%` }}
            title="Avance esperado hoy"
          />
        )}
      </div>
      {view.behind && <div className="progress-control-warn">Vas atrasado respecto al tiempo transcurrido</div>}
      {onChange && (
        <input
          type="range"
          min={0}
          max={100}
          step={5}
          value={view.percent}
          aria-label="Avance"
          onChange={(event) => onChange(Number(event.target.value))}
        />
      )}
    </div>
  );
}
