import { Check, ExternalLink, Pencil, X } from "lucide-react";
import { useMemo, useState } from "react";
import { ItemDetail } from "../components/ItemDetail";
import { ProgressControl } from "../components/ProgressControl";
import { findCategory } from "../model/categories";
import { dayText, toDay } from "../model/days";
import { isFromOutlook, isItemDone, isMeeting, isRangeTask, setProgress } from "../model/dayRules";
import type { TaskItem } from "../model/records";
import { loadMeetingDone, loadSettings, MEETING_DONE_KEY, SETTINGS_KEY } from "../model/stores";
import { parseTask } from "../model/taskRecord";
import { DRAG_REGION_ATTRIBUTE } from "../shell/dragRegion";
import { emit, invokeForEffect } from "../shell/host";
import { openUrl } from "../shell/opener";
import { useEvent } from "../shell/useEvent";
import { useStoredSnapshot } from "../shell/useStoredSnapshot";
import "../styles/detail.css";
import { logFailure } from "../shell/failures";

const drag = { [DRAG_REGION_ATTRIBUTE]: "true" };

/** What the window reads of the stores: the categories and the meeting-done marks. */
function readStores() {
  const categories = loadSettings().categories;
  return { categories: Array.isArray(categories) ? categories : [], marks: loadMeetingDone() };
}

// Commands and events for their effect only: nothing waits for them and a failure shows nothing.
const hide = () => invokeForEffect("hide_detail", {});
const send: typeof emit = (name, payload) => emit(name, payload).catch(logFailure(`emit ${name}`));

/**
 * The detail window: shows the item the widget asked for and sends every change to the main
 * window as an event; it owns no data.
 */
export function DetailWindow() {
  const stored = useStoredSnapshot(readStores, { events: ["detail:show"], keys: [SETTINGS_KEY, MEETING_DONE_KEY] });
  const marks = useMemo(() => new Set(stored.marks), [stored.marks]);
  const [item, setItem] = useState<TaskItem>();
  useEvent("detail:show", ({ payload }) => {
    const shown = parseTask(payload);
    if (shown) setItem(shown);
  });

  if (!item) return <div className="detail-popup" />;
  const today = toDay(new Date());
  const meeting = isMeeting(item);
  const fromBackEnd = isFromOutlook(item);
  const done = isItemDone(item, today, marks);
  const link = meeting && typeof item.link === "string" ? item.link : "";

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
        category={findCategory(stored.categories, item.category)}
        done={done}
        onOpenLink={openUrl}
      />
      {isRangeTask(item) && (
        <ProgressControl
          task={item}
          date={today}
          onChange={(progress) => {
            setItem(setProgress(item, progress));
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
              invokeForEffect("show_main", {});
              hide();
            }}
          >
            <Pencil size={16} />
            Editar
          </button>
        )}
        {meeting &&
          (link ? (
            <button type="button" className="primary" onClick={() => openUrl(link)}>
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
