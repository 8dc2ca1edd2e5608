import { compareOnDay, daysFallingOn, fixedSpan, inCategory, occursOn } from "./dayRules";
import { dayNumber } from "./days";
import type { TaskItem } from "./records";

// Which items of a list fall on which day, worked out once per list (lists and items are never
// changed in place): the days of each item that keeps to a few fixed days are put in a table by
// day, and only the recurring items and the long ranges are asked day by day. A row of days then
// costs a look-up per day, not the day rules of every item on every day. The table of a list made
// by a change of the live data (a few items replaced, some appended) is derived from the previous
// list's, so a change of one item among thousands costs that item's days.

/** Items spanning more days than this are asked day by day instead of filling the table. */
const LONGEST_TABLED_SPAN = 62;

interface ListDays {
  /** Day number → the list positions of the tabled items falling on it, in list order. */
  byDay: Map<number, number[]>;
  /** The list positions of the recurring items and the long ranges, in list order. */
  asked: number[];
}

const listDays = new WeakMap<readonly TaskItem[], ListDays>();

/** Where an item goes in the table: the day numbers it spans, the asked ones, or nowhere. */
type Place = { first: number; last: number } | "asked" | null;

function placeOf(item: TaskItem): Place {
  const span = fixedSpan(item);
  if (span === null) return null;
  const first = span === undefined ? Number.NaN : span.first;
  const last = span === undefined ? Number.NaN : span.last;
  if (!(last - first <= LONGEST_TABLED_SPAN)) return "asked";
  return { first, last };
}

function built(items: readonly TaskItem[]): ListDays {
  const byDay = new Map<number, number[]>();
  const asked: number[] = [];
  items.forEach((item, position) => {
    const place = placeOf(item);
    if (place === null) return;
    if (place === "asked") {
      asked.push(position);
      return;
    }
    for (let day = place.first; day <= place.last; day++) {
      const list = byDay.get(day);
      if (list) list.push(position);
      else byDay.set(day, [position]);
    }
  });
  return { byDay, asked };
}

/** The ascending list without the position, or with it in its place; a new list, the old one kept. */
function withoutPosition(list: readonly number[], position: number): number[] {
  return list.filter((p) => p !== position);
}
function withPosition(list: readonly number[], position: number): number[] {
  const out = list.slice();
  let i = out.length;
  while (i > 0 && out[i - 1]! > position) i--;
  out.splice(i, 0, position);
  return out;
}

/** The last list whose table was made, from which the table of the next one is derived. */
let lastList: { items: readonly TaskItem[]; days: ListDays } | undefined;

/** Lists that differ from the one before in more items than this get a table of their own. */
const MOST_DERIVED = 32;

/**
 * The table of a list that holds the previous list's items at the same positions but for a few
 * replaced ones and any added at its end (a change of the live data replaces or appends an item):
 * the previous table with the few positions moved, its day lists copied where they change.
 */
function derived(items: readonly TaskItem[], before: readonly TaskItem[], days: ListDays): ListDays | undefined {
  if (items.length < before.length) return undefined;
  const changed: number[] = [];
  for (let position = 0; position < items.length; position++) {
    if (position < before.length && items[position] === before[position]) continue;
    changed.push(position);
    if (changed.length > MOST_DERIVED) return undefined;
  }
  const byDay = new Map(days.byDay);
  let asked = days.asked;
  const edit = (day: number, change: (list: readonly number[]) => number[]) => {
    const list = byDay.get(day) ?? NONE;
    const next = change(list);
    if (next.length === 0) byDay.delete(day);
    else byDay.set(day, next);
  };
  for (const position of changed) {
    const old = position < before.length ? placeOf(before[position]!) : null;
    const now = placeOf(items[position]!);
    if (old === "asked") asked = withoutPosition(asked, position);
    else if (old !== null) for (let day = old.first; day <= old.last; day++) edit(day, (list) => withoutPosition(list, position));
    if (now === "asked") asked = withPosition(asked, position);
    else if (now !== null) for (let day = now.first; day <= now.last; day++) edit(day, (list) => withPosition(list, position));
  }
  return { byDay, asked };
}

function daysOfList(items: readonly TaskItem[]): ListDays {
  let found = listDays.get(items);
  if (found) return found;
  found = (lastList && derived(items, lastList.items, lastList.days)) ?? built(items);
  listDays.set(items, found);
  lastList = { items, days: found };
  return found;
}

/** Two ascending lists of positions as one ascending list. */
function merged(a: readonly number[], b: readonly number[]): readonly number[] {
  if (b.length === 0) return a;
  if (a.length === 0) return b;
  const out: number[] = [];
  let i = 0;
  let j = 0;
  while (i < a.length && j < b.length) out.push(a[i]! < b[j]! ? a[i++]! : b[j++]!);
  while (i < a.length) out.push(a[i++]!);
  while (j < b.length) out.push(b[j++]!);
  return out;
}

const NONE: readonly number[] = [];

/** The items of the list falling on the day (a day text), in list order. */
function fallingOn(items: readonly TaskItem[], day: string): TaskItem[] {
  const { byDay, asked } = daysOfList(items);
  const tabled = byDay.get(dayNumber(day)) ?? NONE;
  return merged(tabled, asked.filter((position) => occursOn(items[position]!, day))).map((position) => items[position]!);
}

/** What `itemsOn` answers, for a day text, from the list's table of days. */
export function itemsOnDay(items: readonly TaskItem[], day: string, category: string): TaskItem[] {
  return fallingOn(items, day).filter((item) => inCategory(item, category)).sort(compareOnDay);
}

function sameItems(a: readonly TaskItem[], b: readonly TaskItem[]): boolean {
  return a.length === b.length && a.every((item, i) => item === b[i]);
}

/**
 * The items of each day of a row of days, as `itemsOn` orders them, kept from one list of items to
 * the next: a day whose items are the same as before keeps its very list, so the views can leave it
 * as drawn. Which of the row's days a recurring item or a long range falls on is worked out once
 * per item object.
 */
export class DayIndex {
  /** Item asked day by day → the indices of the row's days it falls on. */
  private readonly daysOf = new WeakMap<TaskItem, readonly number[]>();
  /** Item → whether `keep` accepts it. */
  private readonly kept = new WeakMap<TaskItem, boolean>();
  private readonly numbers: readonly number[];
  /** The last answer: each day's items in list order, and in the day's order. */
  private last: { inListOrder: TaskItem[][]; ordered: readonly (readonly TaskItem[])[] } | undefined;

  /**
   * For the days given (day texts), the items that `keep` accepts; `keep` must answer alike for
   * one item object every time.
   */
  constructor(
    private readonly days: readonly string[],
    private readonly keep: (item: TaskItem) => boolean,
  ) {
    this.numbers = days.map(dayNumber);
  }

  private keeps(item: TaskItem): boolean {
    let found = this.kept.get(item);
    if (found === undefined) {
      found = this.keep(item);
      this.kept.set(item, found);
    }
    return found;
  }

  private indicesOf(item: TaskItem): readonly number[] {
    let found = this.daysOf.get(item);
    if (found === undefined) {
      found = daysFallingOn(item, this.days);
      this.daysOf.set(item, found);
    }
    return found;
  }

  /** The items of each day, in the order `itemsOn` gives; a day that did not change keeps its list. */
  itemsByDay(items: readonly TaskItem[]): readonly (readonly TaskItem[])[] {
    const { byDay, asked } = daysOfList(items);
    const askedOn: number[][] = this.days.map(() => []);
    for (const position of asked) {
      const item = items[position]!;
      if (this.keeps(item)) for (const i of this.indicesOf(item)) askedOn[i]!.push(position);
    }
    const inListOrder = this.numbers.map((day, i) => {
      const dayItems: TaskItem[] = [];
      for (const position of merged(byDay.get(day) ?? NONE, askedOn[i]!)) {
        const item = items[position]!;
        if (this.keeps(item)) dayItems.push(item);
      }
      return dayItems;
    });
    const last = this.last;
    const ordered = inListOrder.map((dayItems, i) =>
      last && sameItems(dayItems, last.inListOrder[i]!) ? last.ordered[i]! : [...dayItems].sort(compareOnDay),
    );
    this.last = { inListOrder, ordered };
    return ordered;
  }
}
