import { useMemo } from "react";
import { DayIndex } from "../../model/dayIndex";
import { inCategory, isRangeTask } from "../../model/dayRules";
import type { TaskItem } from "../../model/records";

/**
 * The items of each of the days in one category, without the range tasks (their bars are drawn
 * apart), in the order of `itemsOn`. The days' lists are kept from one change of the items to the
 * next, and a day whose items did not change keeps its very list.
 */
export function useDayItems(items: readonly TaskItem[], days: readonly string[], category: string): readonly (readonly TaskItem[])[] {
  // A new array of the same days (each drawing makes one) keeps the index and what it knows.
  const daysKey = days.join(" ");
  const index = useMemo(() => new DayIndex(days, (item) => inCategory(item, category) && !isRangeTask(item)), [daysKey, category]);
  return useMemo(() => index.itemsByDay(items), [index, items]);
}
