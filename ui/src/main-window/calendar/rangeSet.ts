import { useMemo } from "react";
import { inCategory, isRangeTask } from "../../model/dayRules";
import { ganttLanes } from "../../model/gantt";
import type { TaskItem } from "../../model/records";

interface RangeSet {
  ranges: TaskItem[];
  lanes: Map<string, number>;
}

/** The range sets made of each list of items (lists are never changed in place), by category. */
const made = new WeakMap<readonly TaskItem[], Map<string, RangeSet>>();

/** The range set made last for each category. */
const last = new Map<string, RangeSet>();

function sameItems(a: readonly TaskItem[], b: readonly TaskItem[]): boolean {
  return a.length === b.length && a.every((item, i) => item === b[i]);
}

function rangeSetOf(tasks: readonly TaskItem[], activeCategory: string): RangeSet {
  let byCategory = made.get(tasks);
  if (!byCategory) {
    byCategory = new Map();
    made.set(tasks, byCategory);
  }
  let found = byCategory.get(activeCategory);
  if (!found) {
    const ranges = tasks.filter((item) => isRangeTask(item) && inCategory(item, activeCategory));
    // A change that left the ranges as they were (most changes touch no range) keeps their lanes.
    const before = last.get(activeCategory);
    found = before && sameItems(before.ranges, ranges) ? before : { ranges, lanes: ganttLanes(ranges) };
    byCategory.set(activeCategory, found);
    last.set(activeCategory, found);
  }
  return found;
}

/**
 * Every range task of the active category in the whole list, and their lanes, shared by all rows
 * and made once per list of items: a switch of view draws them from what the last view made.
 */
export function useRangeSet(tasks: readonly TaskItem[], activeCategory: string): RangeSet {
  return useMemo(() => rangeSetOf(tasks, activeCategory), [tasks, activeCategory]);
}
