import { describe, expect, it } from "vitest";
import { engineName } from "./support/engines";
import { pageSuite } from "./support/pageSuite";

// The month grid under load: week rows grow with the range lanes they hold, so bars, day numbers,
// chips, "+N más" and the selection ring each keep their own place, and the grid scrolls instead of
// letting one row run into the next. Measured in the page at a narrow, the default and a maximised size.
const suite = pageSuite();

const SESSION = JSON.stringify({ server: "http://127.0.0.1:1", user: { id: "u1", email: "ana@example.com", displayName: "Ana" }, deviceId: "d1", cursor: 0, snapshot: {} });
const REPLIES = { update_reminders: null, set_session_active: null, show_main: null, show_login: null, show_widget: null, cloud_set_events: null };

const text = (date: Date) => `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, "0")}-${String(date.getDate()).padStart(2, "0")}`;

function item(id: string, title: string, dueAt: string, fields: Record<string, unknown> = {}) {
  return { id, kind: "task", title, notes: "", category: "Empresa", dueAt, recurrence: { freq: "none", interval: 1, weekdays: [], end: "never" }, repeatEvery: 0, status: "pending", completedDates: [], createdAt: "2024-01-01T00:00:00.000Z", ...fields };
}

/** `lanes` ranges over the whole of this month, and five single tasks on today and on the 1st. */
function monthTasks(lanes: number) {
  const now = new Date();
  const first = text(new Date(now.getFullYear(), now.getMonth(), 1));
  const last = text(new Date(now.getFullYear(), now.getMonth() + 1, 0));
  const ranges = Array.from({ length: lanes }, (_, i) => item(`r${i}`, `Rango ${i + 1}`, last, { startAt: first, progress: 10 }));
  const singles = [text(now), first].flatMap((day, d) => Array.from({ length: 5 }, (_, i) => item(`s${d}-${i}`, `Tarea ${i + 1} con un título largo`, day)));
  return [...ranges, ...singles];
}

interface Box {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

interface Layout {
  rows: { row: Box; bars: Box[]; cells: { cell: Box; daynum: Box; chips: Box[]; more: Box | null; selected: boolean }[] }[];
  scrolls: boolean;
  overflowY: string;
}

// MiniBrowser's toolbar keeps its window at least 480 px wide; both widths draw the narrow layout.
const NARROW = engineName() === "webkit" ? 480 : 380;
const VIEWPORTS = [
  [`${NARROW} px wide`, { width: NARROW, height: 760 }],
  ["the default 880×640", { width: 880, height: 640 }],
  ["maximised", { width: 1920, height: 1040 }],
] as const;

describe.each(VIEWPORTS)("the month at %s", (_, viewport) => {
  it.each([0, 3, 6, 30])("with %i lanes keeps bars, day numbers, chips and the ring apart", async (lanes) => {
    await suite.resetStorage({ "quorvel.tasks": JSON.stringify(monthTasks(lanes)), "quorvel.cloud": SESSION, "test.secret.refresh-token": "refresh-1" });
    const page = await suite.openWindow("main", { viewport, replies: REPLIES });
    await page.waitFor(() => document.querySelector(".view-switch") !== null);
    await page.evaluate(() => document.querySelector<HTMLElement>(".view-switch button:nth-child(1)")!.click());
    await page.waitFor((n) => document.querySelector(".month-view") !== null && document.querySelectorAll(".month-gantt .gantt-bar").length >= n, lanes);
    // The picture once the engine has painted the month: two frames after it is in the page.
    await page.evaluate(() => new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve()))));
    await page.screenshot(suite.artefact(`month-${lanes}-lanes-${viewport.width}x${viewport.height}.png`));

    const layout = await page.evaluate((): Layout => {
      const box = (e: Element): Box => {
        const r = e.getBoundingClientRect();
        return { top: r.top, bottom: r.bottom, left: r.left, right: r.right };
      };
      const grid = document.querySelector<HTMLElement>(".month-grid")!;
      return {
        rows: [...document.querySelectorAll(".month-week")].map((week) => ({
          row: box(week),
          bars: [...week.querySelectorAll(".gantt-bar")].map(box),
          cells: [...week.querySelectorAll(".month-cell")].map((cell) => ({
            cell: box(cell),
            daynum: box(cell.querySelector(".month-daynum")!),
            chips: [...cell.querySelectorAll(".month-chip")].map(box),
            more: cell.querySelector(".month-more") ? box(cell.querySelector(".month-more")!) : null,
            selected: cell.classList.contains("selected"),
          })),
        })),
        // Up to 640 px the page scrolls as a whole, above it the grid.
        scrolls: grid.scrollHeight > grid.clientHeight || document.scrollingElement!.scrollHeight > window.innerHeight,
        overflowY: getComputedStyle(grid).overflowY,
      };
    });

    // A half pixel for the engines' rounding of fractional layouts.
    const inside = (inner: Box, outer: Box) =>
      inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5 && inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5;
    const overlaps = (a: Box, b: Box) => a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5 && a.left < b.right - 0.5 && b.left < a.right - 0.5;
    const allBars = layout.rows.flatMap((r) => r.bars);
    expect(layout.overflowY).toBe("auto");
    for (const { row, bars, cells } of layout.rows) {
      expect(row.bottom - row.top).toBeGreaterThanOrEqual(92 - 0.5);
      for (const bar of bars) expect(inside(bar, row), "a bar stays in its week row").toBe(true);
      const lowestBar = Math.max(row.top, ...bars.map((b) => b.bottom));
      for (const { cell, daynum, chips, more, selected } of cells) {
        for (const bar of allBars) expect(overlaps(bar, daynum), "no bar covers a day number").toBe(false);
        for (const chip of [...chips, ...(more ? [more] : [])]) {
          expect(inside(chip, cell), "chips and the more line stay in their cell").toBe(true);
          expect(chip.top, "chips clear the range lanes").toBeGreaterThanOrEqual(lowestBar - 0.5);
          for (const bar of allBars) expect(overlaps(bar, chip)).toBe(false);
        }
        // Chips keep their height and never run into one another (in a column, or as wrapped dots when narrow).
        for (let i = 1; i < chips.length; i++) for (let j = 0; j < i; j++) expect(overlaps(chips[i]!, chips[j]!), "chips stay apart").toBe(false);
        // At least a dot and its padding: a squashed chip is lower.
        for (const chip of chips) expect(chip.bottom - chip.top, "a chip keeps its height").toBeGreaterThanOrEqual(10.5);
        // The ring is drawn on the cell's edge: what the cell holds stays inside it, no bar of another row reaches it.
        if (selected) for (const bar of allBars.filter((b) => !inside(b, row))) expect(overlaps(bar, cell)).toBe(false);
      }
    }
    const busy = layout.rows.flatMap((r) => r.cells).filter((c) => c.more !== null);
    expect(busy.length).toBeGreaterThan(0);
    if (lanes === 30) expect(layout.scrolls, "what does not fit scrolls").toBe(true);
  });
});
