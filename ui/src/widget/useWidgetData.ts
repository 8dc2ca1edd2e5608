import { useCallback, useEffect, useState } from "react";
import { meetingItem } from "../model/items";
import type { Category, MeetingDto, TaskItem } from "../model/records";
import { loadMeetingDone, loadSettings, loadTasks, loadTasksWhole, MEETING_DONE_KEY, SETTINGS_KEY, TASKS_KEY, tasksMark } from "../model/stores";
import { logFailure } from "../shell/failures";
import { useEvent } from "../shell/useEvent";
import { useStoredSnapshot } from "../shell/useStoredSnapshot";
import { reloadsStores } from "./widgetRules";

export interface WidgetData {
  tasks: TaskItem[];
  meetings: TaskItem[];
  marks: string[];
  categories: Category[];
  now: Date;
}

interface Stored {
  tasks: TaskItem[];
  /** The mark of a task list kept in IndexedDB (then `tasks` is empty); null for none. */
  tasksMark: string | null;
  marks: string[];
  categories: Category[];
  /** The moment of the reading, so that the clock moves with each one. */
  at: number;
}

function readStores(): Stored {
  const categories = loadSettings().categories;
  const now = new Date();
  return {
    tasks: loadTasks(),
    tasksMark: tasksMark(),
    marks: loadMeetingDone(now),
    categories: Array.isArray(categories) ? categories : [],
    at: now.getTime(),
  };
}

/** A done toggle made here: the tasks and marks as this view now shows them. */
interface Toggled {
  tasks: TaskItem[];
  marks: string[];
  at: number;
}

/**
 * The widget's data: the stores read each second, on storage and focus, when the page becomes
 * visible and when the back end wakes the widget (each reading also sets the theme); the meetings
 * of the back end's last list. Right after a done toggle made here the view keeps its own tasks
 * and marks, since the main window is still saving the change, until the quiet time is over or a
 * forced reading (a wake, the page becoming visible) comes.
 */
export function useWidgetData() {
  const stored = useStoredSnapshot(readStores, { everyMs: 1000, events: ["widget:wake"], keys: [TASKS_KEY, SETTINGS_KEY, MEETING_DONE_KEY] });
  const [meetings, setMeetings] = useState<TaskItem[]>([]);
  const [toggled, setToggled] = useState<Toggled | undefined>(undefined);

  // A forced reading shows the stores at once, even inside the quiet time.
  const force = useCallback(() => setToggled(undefined), []);
  useEvent("widget:wake", force);
  useEffect(() => {
    const visible = () => {
      if (document.visibilityState === "visible") force();
    };
    document.addEventListener("visibilitychange", visible);
    return () => document.removeEventListener("visibilitychange", visible);
  }, [force]);

  useEvent("meetings:update", (event) => {
    const list: unknown = event.payload;
    setMeetings(Array.isArray(list) ? (list as MeetingDto[]).map(meetingItem) : []);
  });

  // A task list kept in IndexedDB is read from there whenever its mark changes.
  const [overflow, setOverflow] = useState<{ mark: string; tasks: TaskItem[] } | undefined>(undefined);
  useEffect(() => {
    const mark = stored.tasksMark;
    if (mark === null) return;
    let current = true;
    loadTasksWhole().then((tasks) => current && setOverflow({ mark, tasks }), logFailure("the widget's reading of the tasks"));
    return () => {
      current = false;
    };
  }, [stored.tasksMark]);
  const storedTasks = stored.tasksMark === null ? stored.tasks : (overflow?.tasks ?? []);

  const own = toggled !== undefined && !reloadsStores(false, stored.at, toggled.at);
  const data: WidgetData = {
    tasks: own ? toggled.tasks : storedTasks,
    marks: own ? toggled.marks : stored.marks,
    meetings,
    categories: stored.categories,
    now: new Date(stored.at),
  };

  const applyToggle = useCallback((tasks: TaskItem[], marks: string[]) => {
    setToggled({ tasks, marks, at: Date.now() });
  }, []);

  return { data, applyToggle };
}
