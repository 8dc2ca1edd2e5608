import { useRef, useState, type DragEvent } from "react";

/** The drag state handed to the week and the month: which item is dragged and over which day. */
export interface DragState {
  draggingId: string | null;
  dragOverKey: string | null;
  start(id: string): void;
  end(): void;
  over(key: string): void;
  drop(day: string): void;
}

/**
 * Keeps the drag state; a drop while an item is dragged moves it to the day. The dragged id is also
 * kept outside the render, so a drop that comes before the next drawing still finds it.
 */
export function useDragState(move: (id: string, day: string) => void): DragState {
  const [draggingId, setDraggingId] = useState<string | null>(null);
  const [dragOverKey, setDragOverKey] = useState<string | null>(null);
  const dragging = useRef<string | null>(null);
  const clear = () => {
    dragging.current = null;
    setDraggingId(null);
    setDragOverKey(null);
  };
  return {
    draggingId,
    dragOverKey,
    start: (id) => {
      dragging.current = id;
      setDraggingId(id);
    },
    end: clear,
    over: (key) => setDragOverKey((current) => (current === key ? current : key)),
    drop: (day) => {
      if (dragging.current !== null) move(dragging.current, day);
      clear();
    },
  };
}

/** What a draggable item's element carries: drag start and end, unless it cannot be moved. */
export function dragHandlers(drag: DragState, id: string, movable: boolean) {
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
export function dropHandlers(drag: DragState, day: string) {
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
