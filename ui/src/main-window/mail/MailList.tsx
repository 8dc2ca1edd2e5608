import { CalendarPlus, ExternalLink, LoaderCircle } from "lucide-react";
import { accentStyle } from "../../components/accentStyle";
import { mailDateLabel, senderName } from "../../model/mailViewer";
import type { MailMessage, TaskItem } from "../../model/records";
import type { MessageList } from "./useMessageList";

interface MailListProps {
  list: MessageList;
  emptyText: string;
  taskOf: (message: MailMessage) => TaskItem | undefined;
  colorOf: (message: MailMessage) => string | undefined;
  onOpen: (message: MailMessage) => void;
}

/** The loaded pages of messages, newest first, and the button for older ones. Every field is plain text. */
export function MailList({ list, emptyText, taskOf, colorOf, onOpen }: MailListProps) {
  const today = new Date();
  return (
    <div className="mail-list">
      {list.firstPending ? (
        <div className="mail-empty">
          <LoaderCircle size={22} className="spin" />
        </div>
      ) : list.messages.length === 0 ? (
        <div className="mail-empty">{emptyText}</div>
      ) : (
        <>
          {list.messages.map((message) => {
            const task = taskOf(message);
            const color = colorOf(message);
            return (
              <button
                key={message.id}
                type="button"
                className="mail-row"
                style={color ? accentStyle(color) : undefined}
                onClick={() => onOpen(message)}
              >
                <span className="mail-row-top">
                  <b>{senderName(message)}</b>
                  <span>{mailDateLabel(message.date, today)}</span>
                </span>
                <span className="mail-row-subject">
                  {message.hasInvite && <CalendarPlus size={13} />}
                  <span>{message.subject}</span>
                </span>
                <span className="mail-row-preview">{message.preview}</span>
                <span className="mail-row-tags">
                  <span className="mail-row-folder">{message.folder}</span>
                  {task && <span className="mail-row-task">Tarea: {task.title}</span>}
                </span>
              </button>
            );
          })}
          {list.hasMore && (
            <div className="mail-more">
              <button type="button" className="ghost-btn" onClick={list.loadMore}>
                <ExternalLink size={14} /> Cargar más antiguos
              </button>
            </div>
          )}
        </>
      )}
    </div>
  );
}
