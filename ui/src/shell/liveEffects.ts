import { applyMeetings, changeProgress, saveItem, toggleItemDone, type LiveData, type LiveStore } from "../model/liveData";
import { dayText } from "../model/days";
import { reminderArgs } from "../model/reminderPayload";
import { loadAccountConfigs, loadMeetingDone, loadMeetingEvents, loadSettings, loadTasks, saveAccountConfigs, saveMeetingDone, saveMeetingEvents, saveSettings, saveTasks } from "../model/stores";
import type { TaskItem } from "../model/records";
import { parseTask } from "../model/taskRecord";
import { invokeForEffect } from "./host";
import { ensureNotificationPermission } from "./notifications";
import { StoreWrites } from "./storeWrites";
import { applyTheme } from "./theme";
import { listenUntilStopped } from "./useEvent";

// What the main window's live data does outside the page: it is loaded from the stores, written
// back on every change, handed to the reminders, and changed by the other windows' events.

/**
 * The live data as the stores hold it; no meetings of the back end yet. The tasks, when given, are
 * those `loadTasksWhole` read.
 */
export function loadLiveData(tasks: TaskItem[] = loadTasks()): LiveData {
  return {
    tasks,
    settings: loadSettings(),
    outlookDone: loadMeetingDone(),
    meetingEvents: loadMeetingEvents(),
    mailAccounts: loadAccountConfigs(),
    meetingItems: [],
  };
}

/**
 * A sender of the items, settings and marks to the back end's reminders, each hand-over after the
 * permission check. Hand-overs leave in the order they were made, so the last one is the latest.
 */
export function reminderSender(): (state: LiveData) => void {
  let queue: Promise<unknown> = Promise.resolve();
  return (state) => {
    const args = reminderArgs(state.tasks, state.settings, state.outlookDone);
    queue = queue
      .then(() => ensureNotificationPermission())
      .then(() => {
        invokeForEffect("update_reminders", args);
      });
  };
}

/** Each stored member of the live data with its store's write. */
const STORED: readonly { member: keyof LiveData; save: (state: LiveData) => boolean | Promise<boolean> }[] = [
  { member: "meetingEvents", save: (state) => saveMeetingEvents(state.meetingEvents) },
  { member: "mailAccounts", save: (state) => saveAccountConfigs(state.mailAccounts) },
  { member: "tasks", save: (state) => saveTasks(state.tasks) },
  { member: "outlookDone", save: (state) => saveMeetingDone(state.outlookDone) },
  { member: "settings", save: (state) => saveSettings(state.settings) },
];

/**
 * Writes every member to its store through the watched writes, or only those changed since
 * `previous`; a settings change also sets the theme.
 */
function persist(writes: StoreWrites, state: LiveData, previous?: LiveData): void {
  for (const { member, save } of STORED) {
    if (previous === undefined || state[member] !== previous[member]) writes.write(member, () => save(state));
  }
  if (previous !== undefined && state.settings !== previous.settings) applyTheme(state.settings.darkMode === true);
}

function remindersChanged(state: LiveData, previous: LiveData): boolean {
  return state.tasks !== previous.tasks || state.settings !== previous.settings || state.outlookDone !== previous.outlookDone;
}

/** Runs the work once the page has drawn what it has to draw now (at once where the page cannot say). */
function whenIdle(work: () => void): () => void {
  if (typeof requestIdleCallback === "function") {
    const handle = requestIdleCallback(work, { timeout: 1000 });
    return () => cancelIdleCallback(handle);
  }
  const handle = setTimeout(work, 0);
  return () => clearTimeout(handle);
}

/**
 * Starts the live data's work: once the window has drawn, writes every store back once (so pruned
 * marks stay pruned), applies the theme and sends the reminders; from the start it keeps all of it
 * in step with every change and maps the other windows' events and "meetings:update" onto the
 * store's changes. The writes go through `writes`, which tries a failed one again. Answers the
 * function that stops it.
 */
export function startLiveEffects(store: LiveStore, writes: StoreWrites = new StoreWrites()): () => void {
  const sendReminders = reminderSender();
  // With thousands of items the first writing and hand-over take longer than drawing the window:
  // they wait for it, and write what the live data holds by then.
  const cancelFirst = whenIdle(() => {
    const state = store.getState();
    persist(writes, state);
    sendReminders(state);
  });
  applyTheme(store.getState().settings.darkMode === true);

  const stops = [
    cancelFirst,
    store.subscribe((state, previous) => persist(writes, state, previous)),
    () => writes.dispose(),
    store.subscribe((state, previous) => {
      if (remindersChanged(state, previous)) sendReminders(state);
    }),
    ...connectWindowEvents(store),
  ];
  return () => {
    for (const stop of stops) stop();
  };
}

/** The events of the widget, detail and quick-add windows and the back end's meeting list. */
export function connectWindowEvents(store: LiveStore): (() => void)[] {
  return [
    listenUntilStopped("widget:toggle", ({ payload }) => {
      if (!payload || typeof payload.id !== "string") return;
      const day = typeof payload.date === "string" && payload.date !== "" ? payload.date : dayText(new Date());
      store.update(toggleItemDone(payload.id, day));
    }),
    listenUntilStopped("quickadd:create", ({ payload }) => {
      const item = parseTask(payload);
      if (item) store.update(saveItem(item));
    }),
    listenUntilStopped("task:progress", ({ payload }) => {
      if (payload && typeof payload.id === "string" && typeof payload.progress === "number") {
        store.update(changeProgress(payload.id, payload.progress));
      }
    }),
    listenUntilStopped("meetings:update", ({ payload }) => {
      if (Array.isArray(payload)) store.update(applyMeetings(payload));
    }),
  ];
}
