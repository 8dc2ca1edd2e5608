import { Video } from "lucide-react";
import { useContext } from "react";
import { categoryIcon } from "../components/categoryIcon";
import { CategoriesContext } from "../components/contexts";
import { findCategory } from "../model/categories";
import { formatDay, type NotificationItem } from "../model/calendar";
import { dueDay, isMeeting, isOverdue } from "../model/dayRules";
import { timeOf } from "../model/days";
import type { TaskItem } from "../model/records";
import { itemAttributes, textOrEmpty } from "./calendar/itemLook";

interface Props {
  items: readonly NotificationItem[];
  today: string;
  onClose: () => void;
  onOpen: (item: TaskItem, day: string) => void;
}

/** The bell's panel: overdue items and what is still to do today. */
export function NotificationPanel({ items, today, onClose, onOpen }: Props) {
  const categories = useContext(CategoriesContext);
  return (
    <>
      <div className="notif-overlay" onClick={onClose} />
      <div className="notif-panel">
        <div className="notif-head">
          <span>Notificaciones</span>
          {items.length > 0 && <span className="notif-count">{items.length}</span>}
        </div>
        {items.length === 0 ? (
          <p className="notif-empty">No tienes pendientes 🎉</p>
        ) : (
          <div className="notif-list">
            {items.map(({ item, day }, index) => {
              const Glyph = isMeeting(item) ? Video : categoryIcon(findCategory(categories, item.category)?.icon ?? "");
              const meta = isOverdue(item, today)
                ? `Vencida · ${formatDay(dueDay(item), "d MMM")}`
                : isMeeting(item)
                  ? `Hoy · ${timeOf(item.dueAt)}`
                  : "Pendiente hoy";
              return (
                <button key={`${item.id}|${index}`} type="button" className="notif-item" {...itemAttributes(item, categories)} onClick={() => onOpen(item, day)}>
                  <span className="notif-ic">
                    <Glyph size={15} />
                  </span>
                  <span className="notif-text">
                    <span className="notif-title">{textOrEmpty(item.title)}</span>
                    <span className="notif-meta">{meta}</span>
                  </span>
                </button>
              );
            })}
          </div>
        )}
      </div>
    </>
  );
}
