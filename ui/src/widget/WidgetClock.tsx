import { clockParts } from "./widgetRules";

/** The row clock: "9:05" in bold; `large` in the card's header. */
export function WidgetClock({ now, large = false }: { now: Date; large?: boolean }) {
  const { hour, minutes } = clockParts(now);
  return (
    <span className={large ? "widget-clock large" : "widget-clock"}>
      <b>
        {hour}:{minutes}
      </b>
    </span>
  );
}

/** The side tab's clock: hour, two dots for the colon and minutes, stacked. */
export function WidgetVerticalClock({ now }: { now: Date }) {
  const { hour, minutes } = clockParts(now);
  return (
    <span className="widget-vclock">
      <b>{hour}</b>
      <span className="widget-vclock-dots" aria-hidden="true">
        <i />
        <i />
      </span>
      <b>{minutes}</b>
    </span>
  );
}
