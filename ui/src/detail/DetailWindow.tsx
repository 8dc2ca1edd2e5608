import { Check, ExternalLink, Pencil, X } from "lucide-react";
import { useEffect, useState } from "react";
import { ItemDetail } from "../components/ItemDetail";
import { ProgressControl } from "../components/ProgressControl";
import { findCategory } from "../model/categories";
import { dayText, toDay } from "../model/days";
import { isFromOutlook, isItemDone, isMeeting, isRangeTask, setProgress } from "../model/dayRules";
import { normalizeTask } from "../model/items";
import type { Category, TaskItem } from "../model/records";
import { loadMeetingDone, loadSettings } from "../model/stores";
import { DRAG_REGION_ATTRIBUTE } from "../shell/dragRegion";
import { emit, invoke } from "../shell/host";
import { applyStoredTheme } from "../shell/theme";
import { useEvent } from "../shell/useEvent";
import "../styles/detail.css";

interface Shown {
  item: TaskItem;
  categories: readonly Category[];
  marks: ReadonlySet<string>;
}

const drag = { [DRAG_REGION_ATTRIBUTE]: "true" };

/** The item a "detail:show" carries; none when the payload is no item. */
function shownItem(payload: unknown): TaskItem | undefined {
  if (typeof payload !== "object" || payload === null || Array.isArray(payload)) return undefined;
  const item = normalizeTask(payload as Partial<TaskItem>);
  return typeof item.id === "string" ? item : undefined;
}

// Commands and events for their effect only: nothing waits for them and a failure shows nothing.
const hide = () => void invoke("hide_detail", {}).catch(() => {});
const send: typeof emit = (name, payload) => emit(name, payload).catch(() => {});

/**
 * The detail window: shows the item the widget asked for and sends every change to the main
 * window as an event; it owns no data.
 */
export function DetailWindow() {
  const [shown, setShown] = useState<Shown>();
  useEffect(() => applyStoredTheme(), []);
  useEvent("detail:show", (event) => {
    applyStoredTheme();
    const settings = loadSettings();
    const categories = Array.isArray(settings.categories) ? settings.categories : [];
    const marks = new Set(loadMeetingDone());
    const item = shownItem(event.payload);
    if (item) setShown({ item, categories, marks });
  });

  if (!shown) return <div className="detail-popup" />;
  const { item, categories, marks } = shown;
  const today = toDay(new Date());
  const meeting = isMeeting(item);
  const fromBackEnd = isFromOutlook(item);
  const done = isItemDone(item, today, marks);
  const link = meeting && typeof item.link === "string" ? item.link : "";
  const openLink = (url: string) => void invoke("open_url", { url }).catch(() => {});

  return (
    <div className="detail-popup" data-kind={item.kind} data-source={item.source}>
      <div className="quickadd-head" {...drag}>
        <h2 {...drag}>{meeting ? "Reunión" : "Detalle de tarea"}</h2>
        <button type="button" className="icon-button" title="Cerrar" aria-label="Cerrar" onClick={hide}>
          <X size={18} />
        </button>
      </div>
      <ItemDetail
        item={item}
        day={today}
        category={findCategory(categories, item.category)}
        done={done}
        onOpenLink={openLink}
      />
      {isRangeTask(item) && (
        <ProgressControl
          task={item}
          date={today}
          onChange={(progress) => {
            setShown({ ...shown, item: setProgress(item, progress) });
            void send("task:progress", { id: item.id, progress });
          }}
        />
      )}
      <div className="detail-popup-actions">
        <button
          type="button"
          onClick={() => {
            void send("widget:toggle", { id: item.id, date: dayText(today) });
            hide();
          }}
        >
          <Check size={16} />
          {done ? "Reabrir" : meeting ? "Atendida" : "Completar"}
        </button>
        {!fromBackEnd && (
          <button
            type="button"
            className={meeting ? undefined : "primary"}
            onClick={() => {
              void send("open-edit", { id: item.id });
              void invoke("show_main", {}).catch(() => {});
              hide();
            }}
          >
            <Pencil size={16} />
            Editar
          </button>
        )}
        {meeting &&
          (link ? (
            <button type="button" className="primary" onClick={() => openLink(link)}>
              <ExternalLink size={16} />
              Unirse
            </button>
          ) : (
            <button type="button" className="primary" onClick={hide}>
              Cerrar
            </button>
          ))}
      </div>
    </div>
  );
}
