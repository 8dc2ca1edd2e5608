import { Bell, CalendarDays, Flag, Link, Mail, MapPin, Repeat, Video } from "lucide-react";
import { categoryIcon } from "./categoryIcon";
import type { DayLike } from "../model/days";
import { isMeeting, isRangeTask, isRecurring } from "../model/dayRules";
import { deliveryText, detailDateText, reminderText, sourceMailLine } from "../model/detailTexts";
import { recurrenceSummary } from "../model/recurrence";
import type { Category, SourceEmail, TaskItem } from "../model/records";
import "../styles/detail.css";

interface ItemDetailProps {
  item: TaskItem;
  /** The day the detail is shown for. */
  day: DayLike;
  category: Category | undefined;
  done: boolean;
  onOpenLink: (url: string) => void;
  /** Given where the source mail can be opened (the main window). */
  onOpenMail?: (mail: SourceEmail) => void;
}

/** The title row and the list of facts of an item, as both forms of the detail show them. */
export function ItemDetail({ item, day, category, done, onOpenLink, onOpenMail }: ItemDetailProps) {
  const meeting = isMeeting(item);
  const Icon = meeting ? Video : categoryIcon(category?.icon ?? "");
  const reminder = meeting ? "" : reminderText(item.repeatEvery);
  const link = meeting && typeof item.link === "string" ? item.link : "";
  const mail = onOpenMail && item.sourceEmail ? item.sourceEmail : undefined;
  return (
    <>
      <div className="detail-title">
        <span className="detail-icon">
          <Icon size={18} />
        </span>
        <strong className={done ? "done" : undefined} title={item.title}>
          {item.title}
        </strong>
      </div>
      <ul className="detail-meta">
        <li>
          <CalendarDays size={15} />
          <span>{detailDateText(item, day)}</span>
        </li>
        {isRangeTask(item) && (
          <li>
            <Flag size={15} />
            <span>{deliveryText(item)}</span>
          </li>
        )}
        {!meeting && (
          <li>
            <span className="detail-dot" />
            <span>{category ? category.name : item.category}</span>
          </li>
        )}
        {isRecurring(item) && (
          <li>
            <Repeat size={15} />
            <span>{recurrenceSummary(item.recurrence)}</span>
          </li>
        )}
        {reminder && (
          <li>
            <Bell size={15} />
            <span>{reminder}</span>
          </li>
        )}
        {typeof item.notes === "string" && item.notes !== "" && (
          <li>
            <MapPin size={15} />
            <span>{item.notes}</span>
          </li>
        )}
        {link && (
          <li>
            <Link size={15} />
            <button type="button" className="detail-link" title="Abrir enlace" onClick={() => onOpenLink(link)}>
              {link}
            </button>
          </li>
        )}
        {mail && (
          <li>
            <Mail size={15} />
            <button type="button" className="detail-mail" title="Ver correo de origen" onClick={() => onOpenMail?.(mail)}>
              <strong>{mail.subject}</strong>
              <span>{sourceMailLine(mail)}</span>
            </button>
          </li>
        )}
      </ul>
    </>
  );
}
