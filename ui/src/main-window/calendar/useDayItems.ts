import { useMemo } from "react";
import { DayIndex } from "../../model/dayIndex";
import { inCategory, isRangeTask } from "../../model/dayRules";
import type { TaskItem } from "../../model/records";

/**
 * The day indexes of the rows of days drawn last, by days and category: a view drawn again for the
 * same days (a switch back from another view) finds what its index worked out still there.
 */
const indexes = new Map<string, DayIndex>();
const INDEXES_KEPT = 8;

function indexFor(days: readonly string[], category: string): DayIndex {
  const key = `${category}\n${days.join(" ")}`;
  let index = indexes.get(key);
  if (index) {
    indexes.delete(key);
  } else {
    index = new DayIndex(days, (item) => inCategory(item, category) && !isRangeTask(item));
    if (indexes.size >= INDEXES_KEPT) indexes.delete(indexes.keys().next().value!);
  }
  indexes.set(key, index);
  return index;
}

/**
 * The items of each of the days in one category, without the range tasks (their bars are drawn
 * apart), in the order of `itemsOn`. The days' lists are kept from one change of the items to the
 * next, and a day whose items did not change keeps its very list.
 */
export function useDayItems(items: readonly TaskItem[], days: readonly string[], category: string): readonly (readonly TaskItem[])[] {
  // A new array of the same days (each drawing makes one) keeps the index and what it knows.
  const daysKey = days.join(" ");
  const index = useMemo(() => indexFor(days, category), [daysKey, category]);
  return useMemo(() => index.itemsByDay(items), [index, items]);
}
