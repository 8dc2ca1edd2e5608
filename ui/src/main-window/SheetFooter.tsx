import { Trash2 } from "lucide-react";
import type { ReactNode } from "react";

interface SheetFooterProps {
  /** Given, "Eliminar" stands first. */
  onDelete?: () => void;
  /** The buttons at the left, after "Eliminar". */
  start?: ReactNode;
  /** The buttons at the right, the main one last. */
  children: ReactNode;
}

/** The row of buttons at the foot of a sheet: the ones that undo or leave at the left, a gap, then the rest. */
export function SheetFooter({ onDelete, start, children }: SheetFooterProps) {
  return (
    <div className="sheet-actions">
      {onDelete && (
        <button type="button" className="danger" onClick={onDelete}>
          <Trash2 size={16} />
          Eliminar
        </button>
      )}
      {start}
      <span className="spacer" />
      {children}
    </div>
  );
}
