import { useMemo, useRef, useState, type DragEvent } from "react";

/** What the dragged items and the drop targets call; the same object for the life of the window. */
export interface DragActions {
  start(id: string): void;
  end(): void;
  over(key: string): void;
  drop(day: string): void;
}

/** The drag state handed to the week and the month: which item is dragged and over which day. */
export interface DragState extends DragActions {
  draggingId: string | null;
  dragOverKey: string | null;
  /**
   * The actions alone: the items and cells take these and whether they are dragged or under the
   * drag, so a drag's start draws again only the dragged item, not every item of the view.
   */
  actions: DragActions;
}

/**
 * Keeps the drag state; a drop while an item is dragged moves it to the day. The dragged id is also
 * kept outside the render, so a drop that comes before the next drawing still finds it. The state
 * stays the same object until the dragged item or the day under it changes, so the calendar's
 * memoised parts are not drawn again for nothing.
 */
export function useDragState(move: (id: string, day: string) => void): DragState {
  const [draggingId, setDraggingId] = useState<string | null>(null);
  const [dragOverKey, setDragOverKey] = useState<string | null>(null);
  const dragging = useRef<string | null>(null);
  const latestMove = useRef(move);
  latestMove.current = move;
  const actions = useMemo((): DragActions => {
    const clear = () => {
      dragging.current = null;
      setDraggingId(null);
      setDragOverKey(null);
    };
    return {
      start: (id: string) => {
        dragging.current = id;
        setDraggingId(id);
      },
      end: clear,
      over: (key: string) => setDragOverKey((current) => (current === key ? current : key)),
      drop: (day: string) => {
        if (dragging.current !== null) latestMove.current(dragging.current, day);
        clear();
      },
    };
  }, []);
  return useMemo(() => ({ draggingId, dragOverKey, ...actions, actions }), [draggingId, dragOverKey, actions]);
}

/** What a draggable item's element carries: drag start and end, unless it cannot be moved. */
export function dragHandlers(drag: DragActions, id: string, movable: boolean) {
  if (!movable) return { draggable: false };
  return {
    draggable: true,
    onDragStart: (event: DragEvent) => {
      event.dataTransfer.effectAllowed = "move";
      event.dataTransfer.setData("text/plain", id);
      drag.start(id);
    },
    onDragEnd: () => drag.end(),
  };
}

/** What a drop target (a week column, a month cell) carries. */
export function dropHandlers(drag: DragActions, day: string) {
  return {
    onDragOver: (event: DragEvent) => {
      event.preventDefault();
      drag.over(day);
    },
    onDrop: (event: DragEvent) => {
      event.preventDefault();
      drag.drop(day);
    },
  };
}
