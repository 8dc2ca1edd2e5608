import { useCallback, useEffect, useRef, useState } from "react";
import { meetingItem } from "../model/items";
import type { Category, MeetingDto, TaskItem } from "../model/records";
import { loadMeetingDone, loadSettings, loadTasks } from "../model/stores";
import { applyStoredTheme } from "../shell/theme";
import { useEvent } from "../shell/useEvent";
import { reloadsStores } from "./widgetRules";

export interface WidgetData {
  tasks: TaskItem[];
  meetings: TaskItem[];
  marks: string[];
  categories: Category[];
  now: Date;
}

function storedCategories(): Category[] {
  const categories = loadSettings().categories;
  return Array.isArray(categories) ? categories : [];
}

/**
 * The widget's data, read from the shared stores: the theme, categories and clock at every reload;
 * the tasks and marks too, unless a done toggle was made here in the last moments (the main window
 * is then still saving it). Reloads each second, on storage and focus, and forced when the page
 * becomes visible or the back end wakes the widget. The meetings are the back end's last list.
 */
export function useWidgetData() {
  const [data, setData] = useState<WidgetData>(() => ({
    tasks: loadTasks(),
    meetings: [],
    marks: loadMeetingDone(),
    categories: storedCategories(),
    now: new Date(),
  }));
  const lastToggle = useRef(0);

  const reload = useCallback((forced: boolean) => {
    applyStoredTheme();
    const categories = storedCategories();
    const now = new Date();
    const stores = reloadsStores(forced, now.getTime(), lastToggle.current);
    const tasks = stores ? loadTasks() : undefined;
    const marks = stores ? loadMeetingDone(now) : undefined;
    setData((old) => ({ ...old, categories, now, tasks: tasks ?? old.tasks, marks: marks ?? old.marks }));
  }, []);

  useEffect(() => {
    reload(true);
    const timer = window.setInterval(() => reload(false), 1000);
    const soft = () => reload(false);
    const visible = () => {
      if (document.visibilityState === "visible") reload(true);
    };
    window.addEventListener("storage", soft);
    window.addEventListener("focus", soft);
    document.addEventListener("visibilitychange", visible);
    return () => {
      window.clearInterval(timer);
      window.removeEventListener("storage", soft);
      window.removeEventListener("focus", soft);
      document.removeEventListener("visibilitychange", visible);
    };
  }, [reload]);

  useEvent("widget:wake", () => reload(true));
  useEvent("meetings:update", (event) => {
    const list: unknown = event.payload;
    const meetings = Array.isArray(list) ? (list as MeetingDto[]).map(meetingItem) : [];
    setData((old) => ({ ...old, meetings }));
  });

  /** Applies a done toggle made here, and holds the stored state off for the quiet time. */
  const applyToggle = useCallback((tasks: TaskItem[], marks: string[]) => {
    lastToggle.current = Date.now();
    setData((old) => ({ ...old, tasks, marks }));
  }, []);

  return { data, applyToggle };
}
