import { LoaderCircle } from "lucide-react";
import type { ReactNode } from "react";

interface FormActionsProps {
  busy: boolean;
  /** The submit button's glyph and text while nothing runs. */
  icon: ReactNode;
  label: string;
  onCancel: () => void;
}

/** "Cancelar" and the submit button of a mail form, which tests the connection while busy. */
export function FormActions({ busy, icon, label, onCancel }: FormActionsProps) {
  return (
    <div className="mail-form-actions">
      <button type="button" disabled={busy} onClick={onCancel}>
        Cancelar
      </button>
      <button type="submit" className="primary" disabled={busy}>
        {busy ? <LoaderCircle size={15} className="spin" /> : icon}
        {busy ? "Probando conexión…" : label}
      </button>
    </div>
  );
}
