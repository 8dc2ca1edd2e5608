import { CalendarPlus, ListPlus, Paperclip } from "lucide-react";
import { accentStyle } from "../../components/accentStyle";
import { FormError } from "../../components/FormError";
import { mailReadDate, readingText, senderName } from "../../model/mailViewer";
import type { MailAccount, MailMessage, TaskItem } from "../../model/records";
import { SheetFooter } from "../SheetFooter";

interface MailReadingProps {
  message: MailMessage;
  account: MailAccount | undefined;
  color: string | undefined;
  task: TaskItem | undefined;
  error: string;
  onOpenOriginal: () => void;
  onCreateTask: () => void;
  onOpenTask: (task: TaskItem) => void;
}

/** One message read whole: its heading, sender and date, invitation note, text and actions. Every field is plain text. */
export function MailReading({ message, account, color, task, error, onOpenOriginal, onCreateTask, onOpenTask }: MailReadingProps) {
  return (
    <div className="mail-read" style={color ? accentStyle(color) : undefined}>
      <h3>{message.subject}</h3>
      <div className="mail-read-meta">
        <b>{senderName(message)}</b>
        {message.fromName && <span>&lt;{message.fromEmail}&gt;</span>}
        <span className="mail-read-when">
          {mailReadDate(message.date)} · {account ? account.email : "cuenta quitada"} · {message.folder}
        </span>
      </div>
      {message.hasInvite && (
        <div className="mail-invite-note">
          <CalendarPlus size={15} /> Contiene una invitación: la reunión está en tu calendario con alarma.
        </div>
      )}
      <FormError text={error} />
      <pre className="mail-read-body">{readingText(message)}</pre>
      <SheetFooter
        start={
          message.hasRaw && (
            <button type="button" title="Abrir el correo completo, con adjuntos" onClick={onOpenOriginal}>
              <Paperclip size={16} /> Abrir original
            </button>
          )
        }
      >
        {task ? (
          <button type="button" className="primary" onClick={() => onOpenTask(task)}>
            <ListPlus size={16} /> Ver tarea creada
          </button>
        ) : (
          <button type="button" className="primary" onClick={onCreateTask}>
            <ListPlus size={16} /> Crear tarea
          </button>
        )}
      </SheetFooter>
    </div>
  );
}
