import { describe, expect, it } from "vitest";
import { closedEditor } from "../../src/main-window/editor/editorSlot";
import { nextSheets, noSheets, sheetNames, type SheetAction, type Sheets } from "../../src/main-window/sheets";
import { task } from "./fixtures";

const item = task("2026-03-03", { id: "a", title: "A", startAt: "2026-03-01", progress: 20 });
const other = task("2026-03-04", { id: "b", title: "B" });
const mail = { mailId: "m1", messageId: "<m1@example.com>" };
const detail = (shown = item, day = "2026-03-03"): Sheets["detailTarget"] => ({ item: shown, day });

// From the sheets as they stand, an action, and what stands after it.
const moves: [string, Sheets, SheetAction, Sheets][] = [
  ["opens the detail", noSheets, { type: "open-detail", item, day: "2026-03-03" }, { ...noSheets, detailTarget: detail() }],
  [
    "opens the detail on another item in place of the shown one",
    { ...noSheets, detailTarget: detail() },
    { type: "open-detail", item: other, day: "2026-03-04" },
    { ...noSheets, detailTarget: detail(other, "2026-03-04") },
  ],
  ["closes the detail", { ...noSheets, detailTarget: detail(), settingsOpen: true }, { type: "close-detail" }, { ...noSheets, settingsOpen: true }],
  [
    "shows a new progress on the detail's item",
    { ...noSheets, detailTarget: detail() },
    { type: "detail-progress", value: 100 },
    { ...noSheets, detailTarget: detail({ ...item, progress: 100, status: "completed" }) },
  ],
  ["leaves closed sheets alone on a progress", noSheets, { type: "detail-progress", value: 50 }, noSheets],
  [
    "goes from the detail to its mail",
    { ...noSheets, detailTarget: detail() },
    { type: "detail-to-mail", mail },
    { ...noSheets, mailSheet: { open: true, mail } },
  ],
  ["opens the mail viewer on its list", { ...noSheets, mailSheet: { open: true, mail } }, { type: "open-mail" }, { ...noSheets, mailSheet: { open: true } }],
  ["closes the mail viewer", { ...noSheets, mailSheet: { open: true, mail } }, { type: "close-mail" }, noSheets],
  [
    "goes from the mail viewer to the task made from a message",
    { ...noSheets, mailSheet: { open: true } },
    { type: "mail-to-detail", item, day: "2026-03-03" },
    { ...noSheets, detailTarget: detail() },
  ],
  ["goes from the mail viewer to the settings", { ...noSheets, mailSheet: { open: true } }, { type: "mail-to-settings" }, { ...noSheets, settingsOpen: true }],
  ["opens the settings", { ...noSheets, detailTarget: detail() }, { type: "open-settings" }, { ...noSheets, detailTarget: detail(), settingsOpen: true }],
  ["closes the settings", { ...noSheets, settingsOpen: true }, { type: "close-settings" }, noSheets],
];

describe("the main window's sheets", () => {
  it.each(moves)("%s", (_name, from, action, after) => {
    expect(nextSheets(from, action)).toEqual(after);
  });

  it("changes nothing of the sheets it is given", () => {
    const from: Sheets = { detailTarget: detail(), settingsOpen: true, mailSheet: { open: true, mail } };
    const copy = structuredClone(from);
    for (const [, , action] of moves) nextSheets(from, action);
    expect(from).toEqual(copy);
  });

  it("names the open sheets in a fixed order, with the editor among them", () => {
    expect(sheetNames(noSheets, closedEditor)).toBe("");
    const all: Sheets = { detailTarget: detail(), settingsOpen: true, mailSheet: { open: true } };
    expect(sheetNames(all, { editing: other, waiting: [] })).toBe("detail mail editor settings");
  });
});
