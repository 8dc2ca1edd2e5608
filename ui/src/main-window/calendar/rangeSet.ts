import { useMemo } from "react";
import { inCategory, isRangeTask } from "../../model/dayRules";
import { ganttLanes } from "../../model/gantt";
import type { TaskItem } from "../../model/records";

/** Every range task of the active category in the whole list, and their lanes, shared by all rows. */
export function useRangeSet(tasks: readonly TaskItem[], activeCategory: string) {
  return useMemo(() => {
    const ranges = tasks.filter((item) => isRangeTask(item) && inCategory(item, activeCategory));
    return { ranges, lanes: ganttLanes(ranges) };
  }, [tasks, activeCategory]);
}
