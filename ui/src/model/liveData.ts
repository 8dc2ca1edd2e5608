import { asDayText, dayDistance, joinDayTime, shiftDay, timeOf, type DayLike } from "./days";
import { dueDay, isFromOutlook, isMeeting, isRangeTask, meetingDoneMark, setProgress, startDay, toggleDone } from "./dayRules";
import { meetingItem, readTask } from "./items";
import type { CloudEvent, MailAccountConfig, MeetingDto, TaskItem, UserSettings } from "./records";

// The main window's live data and the named changes made to it: a framework-free store. Every
// change builds new lists from the latest value, never from a copy held by a caller, and tells the
// subscribers the new and the previous value. Saving, the reminders and the cloud sync are
// subscribers (see shell/liveEffects.ts); the views read the store through shell/useLiveData.ts.

export interface LiveData {
  /** The user's own items, as stored. */
  tasks: readonly TaskItem[];
  settings: UserSettings;
  /** Meeting-done marks of the back end's meetings. */
  outlookDone: readonly string[];
  meetingEvents: readonly CloudEvent[];
  mailAccounts: readonly MailAccountConfig[];
  /** The back end's meeting list as items; never stored. */
  meetingItems: readonly TaskItem[];
}

/** The members the cloud synchronisation may replace with what it received. */
export type RemoteRecords = Partial<Pick<LiveData, "tasks" | "settings" | "outlookDone" | "meetingEvents" | "mailAccounts">>;

export type LiveListener = (state: LiveData, previous: LiveData) => void;

export interface LiveStore {
  getState(): LiveData;
  /** Calls the listener after every change until the returned function is called. */
  subscribe(listener: LiveListener): () => void;
  /** Applies a change to the latest value; a change that makes nothing new tells no one. */
  update(change: (state: LiveData) => Partial<LiveData>): void;
}

export function createLiveStore(initial: LiveData): LiveStore {
  let state = initial;
  const listeners = new Set<{ listener: LiveListener }>();
  let notifying = false;
  const queued: ((state: LiveData) => Partial<LiveData>)[] = [];
  return {
    getState: () => state,
    subscribe(listener) {
      const entry = { listener };
      listeners.add(entry);
      return () => listeners.delete(entry);
    },
    update(change) {
      // A change made by a listener waits until every listener has seen the one before it.
      queued.push(change);
      if (notifying) return;
      notifying = true;
      try {
        while (queued.length > 0) {
          const next = queued.shift()!;
          const members = next(state);
          const changed = Object.entries(members).some(([key, value]) => state[key as keyof LiveData] !== value);
          if (!changed) continue;
          const previous = state;
          state = { ...state, ...members };
          for (const entry of [...listeners]) entry.listener(state, previous);
        }
      } finally {
        notifying = false;
      }
    },
  };
}

/** Every item shown: the user's items, then the back end's meetings. */
export function allItems(state: LiveData): TaskItem[] {
  return [...state.tasks, ...state.meetingItems];
}

/** Whether a saved item has a title; a blank one is not saved. */
export function hasTitle(item: TaskItem): boolean {
  return typeof item.title === "string" && item.title.trim() !== "";
}

// The named changes. Each answers the members it replaces, computed from the state it is given.

/** Replaces the task with the item's id, or appends it; nothing for an item with a blank title. */
export function saveItem(item: TaskItem) {
  return (state: LiveData): Partial<LiveData> => {
    if (!hasTitle(item)) return {};
    const exists = state.tasks.some((task) => task.id === item.id);
    return { tasks: exists ? state.tasks.map((task) => (task.id === item.id ? item : task)) : [...state.tasks, item] };
  };
}

export function deleteItem(id: string) {
  return (state: LiveData): Partial<LiveData> =>
    state.tasks.some((task) => task.id === id) ? { tasks: state.tasks.filter((task) => task.id !== id) } : {};
}

/** Flips the done state on a day: a meeting of the back end by its mark, a task by its own fields. */
export function toggleItemDone(id: string, day: DayLike) {
  return (state: LiveData): Partial<LiveData> => {
    const item = allItems(state).find((candidate) => candidate.id === id);
    if (!item) return {};
    if (isFromOutlook(item)) {
      const mark = meetingDoneMark(id, day);
      const marks = state.outlookDone;
      return { outlookDone: marks.includes(mark) ? marks.filter((m) => m !== mark) : [...marks, mark] };
    }
    return { tasks: state.tasks.map((task) => (task.id === id ? toggleDone(task, day) : task)) };
  };
}

export function changeProgress(id: string, value: number) {
  return (state: LiveData): Partial<LiveData> =>
    state.tasks.some((task) => task.id === id)
      ? { tasks: state.tasks.map((task) => (task.id === id ? setProgress(task, value) : task)) }
      : {};
}

/** The item moved to a day: a meeting keeps its time, a range task its length. */
export function movedToDay(item: TaskItem, day: DayLike): TaskItem {
  const target = asDayText(day);
  if (isMeeting(item)) return { ...item, dueAt: joinDayTime(target, timeOf(item.dueAt)) };
  if (isRangeTask(item)) {
    return { ...item, startAt: target, dueAt: shiftDay(dueDay(item), dayDistance(startDay(item), target)) };
  }
  return { ...item, dueAt: target };
}

export function moveItemToDay(id: string, day: DayLike) {
  return (state: LiveData): Partial<LiveData> =>
    state.tasks.some((task) => task.id === id)
      ? { tasks: state.tasks.map((task) => (task.id === id ? movedToDay(task, day) : task)) }
      : {};
}

export function setSettings(settings: UserSettings) {
  return (): Partial<LiveData> => ({ settings });
}

/** The back end's meeting list, as items in its order. */
export function applyMeetings(meetings: readonly MeetingDto[]) {
  return (): Partial<LiveData> => ({ meetingItems: meetings.map(meetingItem) });
}

/**
 * What the cloud synchronisation received; its new tasks are read as stored tasks are, and the ones
 * the live data holds already stay the very same objects, so the views keep what they drew of them
 * (as do the ones read already, so the synchronisation keeps what it made of them).
 */
export function applyRemote(records: RemoteRecords) {
  return (state: LiveData): Partial<LiveData> => {
    const { tasks, ...rest } = records;
    if (tasks === undefined) return rest;
    const held = new Set(state.tasks);
    const read = tasks.map((task) => (held.has(task) ? task : readTask(task)));
    return { ...rest, tasks: read.filter((task): task is TaskItem => task !== undefined) };
  };
}
