import { describe, expect, it } from "vitest";
import { closedEditor, closeEditor, openEditor, requestEdit, savedElsewhere } from "../../src/main-window/editor/editorSlot";
import type { TaskItem } from "../../src/model/records";
import { task } from "./fixtures";

const a = task("2026-03-03", { id: "a", title: "A" });
const b = task("2026-03-04", { id: "b", title: "B" });
const c = task("2026-03-05", { id: "c", title: "C" });
const backEnd = task("2026-03-05T10:00", { id: "outlook:m1", kind: "meeting", source: "outlook" });
const stored = new Map<string, TaskItem>([a, b, c, backEnd].map((item) => [item.id, item]));
const find = (id: string) => stored.get(id);

describe("the item editor's slot", () => {
  it("a request from elsewhere opens a closed editor, and replaces an edit of the same item only", () => {
    expect(requestEdit(closedEditor, a).editing).toBe(a);
    const typed = { ...a, title: "A, typed" };
    expect(requestEdit(openEditor(closedEditor, typed), a)).toEqual({ editing: a, waiting: [] });
  });

  it("keeps an open edit of another item; the requests wait and open in turn when it closes", () => {
    const typed = openEditor(closedEditor, { ...a, title: "unsaved" });
    let slot = requestEdit(requestEdit(requestEdit(typed, b), c), b);
    expect(slot).toEqual({ editing: typed.editing, waiting: ["b", "c"] });
    slot = closeEditor(slot, find);
    expect(slot).toEqual({ editing: b, waiting: ["c"] });
    slot = closeEditor(slot, find);
    expect(slot).toEqual({ editing: c, waiting: [] });
    expect(closeEditor(slot, find)).toEqual(closedEditor);
  });

  it("skips waiting items that were deleted meanwhile", () => {
    const slot = { editing: a, waiting: ["gone", "c"] };
    expect(closeEditor(slot, find)).toEqual({ editing: c, waiting: [] });
  });

  it("ignores requests for the back end's meetings and for unknown ids", () => {
    expect(requestEdit(closedEditor, backEnd)).toBe(closedEditor);
    expect(requestEdit(closedEditor, find("nobody"))).toBe(closedEditor);
  });

  it("an item saved elsewhere replaces only an edit of the same item", () => {
    const open = openEditor(closedEditor, { ...a, title: "unsaved" });
    expect(savedElsewhere(open, b)).toBe(open);
    const newer = { ...a, title: "from quick-add" };
    expect(savedElsewhere(open, newer).editing).toBe(newer);
    expect(savedElsewhere(closedEditor, b)).toBe(closedEditor);
  });
});
