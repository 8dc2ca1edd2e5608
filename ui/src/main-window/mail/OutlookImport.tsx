import { CalendarArrowDown, CircleAlert, CircleCheck, LoaderCircle } from "lucide-react";
import { importLines } from "../../model/mailAccounts";
import type { OutlookImportSummary } from "../../model/records";

interface OutlookImportProps {
  busy: boolean;
  result: readonly OutlookImportSummary[] | null;
  onImport: () => void;
}

/** The import of the classic Outlook calendar into the mail store, with one line per Outlook store. */
export function OutlookImport({ busy, result, onImport }: OutlookImportProps) {
  return (
    <div className="mail-import">
      <p className="mail-settings-hint">
        ¿Tenías estas cuentas en Outlook como POP3? Sus invitaciones viejas (y las series recurrentes) ya no están en el
        servidor. Tráelas desde el calendario de Outlook: cada reunión va a la cuenta a la que estaba dirigida y se omiten
        las de cuentas que no están en la app. Puedes repetirlo cuando quieras (corrige y no duplica).
      </p>
      <button type="button" className="ghost-btn" disabled={busy} onClick={onImport}>
        {busy ? <LoaderCircle size={14} className="spin" /> : <CalendarArrowDown size={14} />}
        {busy ? "Importando calendario…" : "Importar calendario de Outlook"}
      </button>
      {result && (
        <ul className="mail-import-result">
          {importLines(result).map((line, index) => {
            if (line.kind === "empty") return <li key={index}>{line.text}</li>;
            if (line.kind === "skipped") {
              return (
                <li key={index} className="skipped">
                  <CircleAlert size={13} /> {line.text}
                </li>
              );
            }
            return (
              <li key={index}>
                <div className="mail-import-block">
                  <span>
                    <CircleCheck size={13} /> {line.text}
                  </span>
                  {line.reassigned.map((text) => (
                    <span key={text} className="sub">
                      {text}
                    </span>
                  ))}
                  {line.leftOut && (
                    <span className="sub warn">
                      <CircleAlert size={13} /> {line.leftOut}
                    </span>
                  )}
                </div>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
