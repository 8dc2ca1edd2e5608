import { useEffect, useState } from "react";
import { dayText } from "../model/days";

/** Milliseconds from a moment to the next local midnight. */
export function msUntilMidnight(now: Date): number {
  const next = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1);
  return next.getTime() - now.getTime();
}

/**
 * Today's day text, which turns to the next day at local midnight. Timers can fire late after the
 * machine slept, so the day is also checked when the window gains focus or becomes visible.
 */
export function useToday(): string {
  const [today, setToday] = useState(() => dayText(new Date()));
  useEffect(() => {
    let timer: number | undefined;
    const check = () => {
      setToday(dayText(new Date()));
      window.clearTimeout(timer);
      // A little past midnight, so the new day has begun when the timer fires.
      timer = window.setTimeout(check, msUntilMidnight(new Date()) + 50);
    };
    const onVisibility = () => {
      if (document.visibilityState === "visible") check();
    };
    check();
    window.addEventListener("focus", check);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      window.clearTimeout(timer);
      window.removeEventListener("focus", check);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, []);
  return today;
}
