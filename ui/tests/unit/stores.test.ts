import { beforeEach, describe, expect, it } from "vitest";
import { defaultSettings } from "../../src/model/settings";
import {
  ACCOUNT_CONFIGS_KEY,
  loadAccountConfigs,
  loadMeetingDone,
  loadMeetingEvents,
  loadSettings,
  loadTasks,
  MEETING_DONE_KEY,
  MEETING_EVENTS_KEY,
  saveAccountConfigs,
  saveMeetingDone,
  saveSettings,
  saveTasks,
  SETTINGS_KEY,
  TASKS_KEY,
  wipeLocalData,
} from "../../src/model/stores";
import { rule, task, MemoryStorage } from "./fixtures";

let storage: MemoryStorage;
beforeEach(() => {
  storage = new MemoryStorage();
  globalThis.localStorage = storage;
});

describe("round trips", () => {
  it("stores tasks, settings, marks and configs as compact JSON and reads them back", () => {
    const tasks = [task("2024-05-01", { title: "Informe", recurrence: rule({ freq: "weekly", weekdays: [1] }) })];
    const settings = { ...defaultSettings(), darkMode: true, workDays: [1, 2] };
    const configs = [{ email: "a@b.es", host: "imap.b.es", port: 993, username: "a", category: "Empresa" }];
    saveTasks(tasks);
    saveSettings(settings);
    saveAccountConfigs(configs);
    expect(loadTasks()).toEqual(tasks);
    expect(loadSettings()).toEqual(settings);
    expect(loadAccountConfigs()).toEqual(configs);
    expect(storage.getItem(TASKS_KEY)).toBe(JSON.stringify(tasks));
    saveTasks(loadTasks());
    expect(storage.getItem(TASKS_KEY)).toBe(JSON.stringify(tasks));
  });

  it("fills the missing fields of a stored task", () => {
    storage.setItem(TASKS_KEY, JSON.stringify([{ id: "1", title: "T", dueAt: "2024-05-01", status: "pending", kind: null }]));
    expect(loadTasks()).toEqual([
      {
        id: "1",
        title: "T",
        dueAt: "2024-05-01",
        status: "pending",
        kind: "task",
        repeatEvery: 0,
        recurrence: { freq: "none", interval: 1, weekdays: [], end: "never" },
        completedDates: [],
      },
    ]);
  });
});

describe("reading what is stored", () => {
  it.each<[string, string | null, unknown]>([
    ["nothing stored", null, []],
    ["an empty text", "", []],
    ["bad JSON", "[{", []],
    ["not a list", '{"id":"1"}', []],
    ["a null element", '[{"id":"1","dueAt":"2024-05-01"},null]', []],
  ])("tasks: %s", (_name, raw, expected) => {
    if (raw !== null) storage.setItem(TASKS_KEY, raw);
    expect(loadTasks()).toEqual(expected);
  });

  it.each<[string, string, unknown]>([
    ["events that are not a list", '{"uid":"x"}', []],
    ["events with bad JSON", "nope", []],
    ["events as stored, unchecked", '[{"uid":"x"},7]', [{ uid: "x" }, 7]],
  ])("meeting events: %s", (_name, raw, expected) => {
    storage.setItem(MEETING_EVENTS_KEY, raw);
    expect(loadMeetingEvents()).toEqual(expected);
  });

  it.each<[string, string | null, Partial<ReturnType<typeof defaultSettings>>]>([
    ["nothing stored gives the defaults", null, defaultSettings()],
    ["only dark mode", '{"darkMode":true}', { ...defaultSettings(), darkMode: true }],
    ["a stored null keeps the default", '{"meetingAlertMinutes":null,"workDays":null,"alarmSound":"Alarm05"}', { ...defaultSettings(), alarmSound: "Alarm05" }],
    ["a stored category list replaces the built-in one", '{"categories":[{"id":"x","name":"X","color":"#000000","icon":"star"}]}', { ...defaultSettings(), categories: [{ id: "x", name: "X", color: "#000000", icon: "star" }] }],
    ["bad JSON gives the defaults", "{darkMode:", defaultSettings()],
    ["a list gives the defaults", "[true]", defaultSettings()],
  ])("settings: %s", (_name, raw, expected) => {
    if (raw !== null) storage.setItem(SETTINGS_KEY, raw);
    expect(loadSettings()).toEqual(expected);
  });

  // The cut-off is the UTC date of the moment 30 local days back: just after local midnight in
  // Madrid that is still the day before.
  it.each<[string, Date, string[]]>([
    ["at noon", new Date(2024, 5, 15, 12, 0), ["outlook:b:2024-05-16", "outlook:c:2024-06-15"]],
    ["just after midnight", new Date(2024, 5, 15, 0, 30), ["outlook:a|202405151000:2024-05-15", "outlook:b:2024-05-16", "outlook:c:2024-06-15"]],
  ])("keeps the meeting-done marks of the last 30 days, %s", (_name, now, kept) => {
    storage.setItem(MEETING_DONE_KEY, JSON.stringify([
      "outlook:z:2024-05-14",
      "outlook:a|202405151000:2024-05-15",
      "outlook:b:2024-05-16",
      "outlook:c:2024-06-15",
    ]));
    expect(loadMeetingDone(now)).toEqual(kept);
  });

  it.each([["bad JSON", "[\"a"], ["not a list", '"a:2024-05-01"'], ["an element that is no text", '["a:2099-01-01",3]']])(
    "meeting-done marks: %s gives none",
    (_name, raw) => {
      storage.setItem(MEETING_DONE_KEY, raw);
      expect(loadMeetingDone()).toEqual([]);
    },
  );
});

describe("unreadable values are kept aside", () => {
  it.each<[string, string, string, () => boolean | Promise<boolean>]>([
    ["tasks with bad JSON", TASKS_KEY, '[{"id":"1"', () => saveTasks([])],
    ["tasks with a bad element", TASKS_KEY, '[{"id":"1"},"x"]', () => saveTasks([])],
    ["settings that are no object", SETTINGS_KEY, "[1,2]", () => saveSettings(defaultSettings())],
    ["marks that are no list", MEETING_DONE_KEY, '{"a":1}', () => saveMeetingDone([])],
    ["configs with bad JSON", ACCOUNT_CONFIGS_KEY, "[{]", () => saveAccountConfigs([])],
  ])("%s are copied before the save overwrites them", (_name, key, raw, saveEmpty) => {
    storage.setItem(key, raw);
    expect(saveEmpty()).toBe(true);
    expect(storage.getItem(`${key}.unreadable`)).toBe(raw);
    expect(storage.getItem(key)).not.toBe(raw);
  });

  it("leaves no copy of a readable value", () => {
    saveTasks([task("2024-05-01")]);
    saveTasks([]);
    expect(Object.keys(storage.snapshot())).toEqual([TASKS_KEY]);
  });

  it("does not overwrite the value when its copy cannot be written", () => {
    storage.setItem(TASKS_KEY, "[oops");
    storage.refused.add(`${TASKS_KEY}.unreadable`);
    expect(saveTasks([])).toBe(false);
    expect(storage.getItem(TASKS_KEY)).toBe("[oops");
  });
});

describe("wipeLocalData", () => {
  it("empties the user's stores, resets the shared settings and removes the kept copies", () => {
    saveTasks([task("2024-05-01")]);
    saveMeetingDone(["outlook:a:2024-05-01"]);
    storage.setItem(MEETING_EVENTS_KEY, "[{bad");
    saveTasks([]);
    storage.setItem(`${MEETING_EVENTS_KEY}.unreadable`, "[{bad");
    storage.setItem(`${TASKS_KEY}.unreadable`, "x");
    saveSettings({
      ...defaultSettings(),
      darkMode: true,
      outlookEnabled: true,
      alarmSound: "Alarm03",
      notificationSound: "none",
      workDays: [6],
      meetingAlertMinutes: 5,
      categories: [],
    });
    storage.setItem("quorvel.cloud", "{}");

    wipeLocalData();

    expect(storage.snapshot()).toEqual({
      [TASKS_KEY]: "[]",
      [MEETING_DONE_KEY]: "[]",
      [MEETING_EVENTS_KEY]: "[]",
      [ACCOUNT_CONFIGS_KEY]: "[]",
      [SETTINGS_KEY]: expect.any(String),
      "quorvel.cloud": "{}",
    });
    expect(loadSettings()).toEqual({
      ...defaultSettings(),
      darkMode: true,
      outlookEnabled: true,
      alarmSound: "Alarm03",
      notificationSound: "none",
    });
  });

  it("removes settings that do not parse", () => {
    storage.setItem(SETTINGS_KEY, "{nope");
    wipeLocalData();
    expect(storage.getItem(SETTINGS_KEY)).toBeNull();
  });
});
