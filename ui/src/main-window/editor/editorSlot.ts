import { isFromOutlook } from "../../model/dayRules";
import type { TaskItem } from "../../model/records";

// What the item editor holds: the working copy, and the items other windows asked to edit while
// it held another one. Unsaved edits are never dropped for a request from elsewhere: such a
// request waits until the editor closes.

export interface EditorSlot {
  /** The working copy, none while the editor is closed. */
  editing: TaskItem | null;
  /** Ids of the items asked for while another item was open, oldest first. */
  waiting: string[];
}

export const closedEditor: EditorSlot = { editing: null, waiting: [] };

/** Opens the editor on an item the user chose here; the sheet covers the window, so it is closed. */
export function openEditor(slot: EditorSlot, item: TaskItem): EditorSlot {
  return { ...slot, editing: item };
}

/**
 * Another window asks to edit an item ("open-edit"). A closed editor opens on it; an editor on the
 * same item takes it as its working copy; an editor on another item keeps its edit and the request
 * waits. Meetings of the back end's list cannot be edited and are ignored.
 */
export function requestEdit(slot: EditorSlot, item: TaskItem | undefined): EditorSlot {
  if (!item || isFromOutlook(item)) return slot;
  if (!slot.editing || slot.editing.id === item.id) return { ...slot, editing: item };
  if (slot.waiting.includes(item.id)) return slot;
  return { ...slot, waiting: [...slot.waiting, item.id] };
}

/**
 * An item was saved from elsewhere ("quickadd:create"): an editor on the same item takes it as its
 * working copy; an editor on another item keeps its edit.
 */
export function savedElsewhere(slot: EditorSlot, item: TaskItem): EditorSlot {
  return slot.editing?.id === item.id ? { ...slot, editing: item } : slot;
}

/** Closes the editor; the oldest waiting request whose item still exists opens next. */
export function closeEditor(slot: EditorSlot, find: (id: string) => TaskItem | undefined): EditorSlot {
  const waiting = [...slot.waiting];
  while (waiting.length > 0) {
    const next = find(waiting.shift() as string);
    if (next && !isFromOutlook(next)) return { editing: next, waiting };
  }
  return closedEditor;
}
