import { compareOnDay, occursOn } from "./dayRules";
import type { TaskItem } from "./records";

// The items of each day of a row of days, as `itemsOn` orders them, kept from one list of items to
// the next: which days an item falls on is worked out once per item object (items are never
// changed in place), and a day whose items are the same as before keeps its very list, so the
// views can leave it as drawn. With thousands of items a change of one of them costs a look-up per
// item instead of the day rules of every item on every day.

function sameItems(a: readonly TaskItem[], b: readonly TaskItem[]): boolean {
  return a.length === b.length && a.every((item, i) => item === b[i]);
}

export class DayIndex {
  /** Item → the indices of the days it falls on, or null when `keep` leaves it out. */
  private readonly daysOf = new WeakMap<TaskItem, readonly number[] | null>();
  /** The last answer: each day's items in list order, and in the day's order. */
  private last: { inListOrder: TaskItem[][]; ordered: readonly (readonly TaskItem[])[] } | undefined;

  /**
   * For the days given (day texts), the items that `keep` accepts; `keep` must answer alike for
   * one item object every time.
   */
  constructor(
    private readonly days: readonly string[],
    private readonly keep: (item: TaskItem) => boolean,
  ) {}

  private indicesOf(item: TaskItem): readonly number[] | null {
    let found = this.daysOf.get(item);
    if (found === undefined) {
      found = this.keep(item) ? this.days.flatMap((day, i) => (occursOn(item, day) ? [i] : [])) : null;
      this.daysOf.set(item, found);
    }
    return found;
  }

  /** The items of each day, in the order `itemsOn` gives; a day that did not change keeps its list. */
  itemsByDay(items: readonly TaskItem[]): readonly (readonly TaskItem[])[] {
    const inListOrder: TaskItem[][] = this.days.map(() => []);
    for (const item of items) {
      const indices = this.indicesOf(item);
      if (indices) for (const i of indices) inListOrder[i]!.push(item);
    }
    const last = this.last;
    const ordered = inListOrder.map((dayItems, i) =>
      last && sameItems(dayItems, last.inListOrder[i]!) ? last.ordered[i]! : [...dayItems].sort(compareOnDay),
    );
    this.last = { inListOrder, ordered };
    return ordered;
  }
}
