import { defaultCategories } from "./categories";
import type { UserSettings } from "./records";

export function defaultSettings(): UserSettings {
  return {
    workDays: [1, 2, 3, 4, 5],
    workStart: "08:00",
    workEnd: "17:00",
    darkMode: false,
    notifyInWorkHoursOnly: true,
    outlookEnabled: false,
    meetingAlertMinutes: 15,
    notificationSound: "Default",
    alarmSound: "Alarm01",
    categories: defaultCategories.map((category) => ({ ...category })),
  };
}

/** The settings that the cloud synchronisation carries between devices. */
export const sharedSettingKeys = [
  "categories",
  "workDays",
  "workStart",
  "workEnd",
  "notifyInWorkHoursOnly",
  "meetingAlertMinutes",
] as const satisfies readonly (keyof UserSettings)[];
