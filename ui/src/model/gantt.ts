import { asDayText, dayDistance, type DayLike } from "./days";
import { compareText, dueDay, startDay } from "./dayRules";
import type { GanttSegment, TaskItem } from "./records";

function compareDays(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

/** Lanes of range tasks: each task takes the first lane whose last task ended before it starts. */
export function ganttLanes(tasks: readonly TaskItem[]): Map<string, number> {
  const ordered = [...tasks].sort(
    (a, b) =>
      compareDays(startDay(a), startDay(b)) ||
      compareDays(dueDay(a), dueDay(b)) ||
      compareText(a.title, b.title),
  );
  const laneEnds: string[] = [];
  const lanes = new Map<string, number>();
  for (const task of ordered) {
    let lane = laneEnds.findIndex((end) => end < startDay(task));
    if (lane < 0) lane = laneEnds.length;
    laneEnds[lane] = dueDay(task);
    lanes.set(task.id, lane);
  }
  return lanes;
}

/** The bars of the range tasks within one row of consecutive days, by lane. */
export function ganttSegments(
  days: readonly DayLike[],
  tasks: readonly TaskItem[],
  lanes: ReadonlyMap<string, number>,
): GanttSegment[] {
  const firstDay = days[0];
  const lastDay = days[days.length - 1];
  if (firstDay === undefined || lastDay === undefined) return [];
  const rowStart = asDayText(firstDay);
  const rowEnd = asDayText(lastDay);
  const segments: GanttSegment[] = [];
  for (const task of tasks) {
    const start = startDay(task);
    const end = dueDay(task);
    if (start > rowEnd || end < rowStart) continue;
    const visibleStart = start > rowStart ? start : rowStart;
    const visibleEnd = end < rowEnd ? end : rowEnd;
    segments.push({
      task,
      colStart: dayDistance(rowStart, visibleStart),
      span: dayDistance(visibleStart, visibleEnd) + 1,
      isStart: start >= rowStart,
      isEnd: end <= rowEnd,
      lane: lanes.get(task.id) ?? 0,
    });
  }
  return segments.sort((a, b) => a.lane - b.lane);
}

export function laneCount(segments: readonly GanttSegment[]): number {
  return segments.reduce((most, segment) => Math.max(most, segment.lane + 1), 0);
}

export function weekRows<T>(days: readonly T[]): T[][] {
  const rows: T[][] = [];
  for (let i = 0; i < days.length; i += 7) rows.push(days.slice(i, i + 7));
  return rows;
}
