import type { Category, UserSettings } from "./records";

// The changes the settings sheet makes: each builds a new, complete record with one field replaced.

export function withSetting<K extends keyof UserSettings>(
  settings: UserSettings,
  key: K,
  value: UserSettings[K],
): UserSettings {
  return { ...settings, [key]: value };
}

/** Removes the weekday, or adds it and keeps the list in ascending order. */
export function toggleWorkDay(days: readonly number[], day: number): number[] {
  const list = Array.isArray(days) ? days : [];
  if (list.includes(day)) return list.filter((d) => d !== day);
  return [...list, day].sort((a, b) => a - b);
}

export function newCategory(id: string = crypto.randomUUID()): Category {
  return { id, name: "Nueva", color: "#6b7280", icon: "star" };
}

/** The list with the fields of the category with that id replaced. */
export function updateCategory(
  categories: readonly Category[],
  id: string,
  fields: Partial<Omit<Category, "id">>,
): Category[] {
  return categories.map((category) => (category.id === id ? { ...category, ...fields } : category));
}

/** The list without the category with that id; the items that name it are left as they are. */
export function removeCategory(categories: readonly Category[], id: string): Category[] {
  return categories.filter((category) => category.id !== id);
}

export const WORK_DAYS = [
  { value: 0, label: "Dom" },
  { value: 1, label: "Lun" },
  { value: 2, label: "Mar" },
  { value: 3, label: "Mié" },
  { value: 4, label: "Jue" },
  { value: 5, label: "Vie" },
  { value: 6, label: "Sáb" },
];

export const ALARM_LEADS = [
  { value: 5, label: "5 min antes" },
  { value: 10, label: "10 min antes" },
  { value: 15, label: "15 min antes" },
  { value: 30, label: "30 min antes" },
  { value: 60, label: "1 hora antes" },
];

export const NOTIFICATION_SOUNDS = [
  { value: "Default", label: "Predeterminado" },
  { value: "Reminder", label: "Recordatorio" },
  { value: "IM", label: "Mensaje" },
  { value: "Mail", label: "Correo" },
  { value: "SMS", label: "SMS" },
  { value: "none", label: "Silencioso" },
];

export const ALARM_SOUNDS = [
  { value: "Alarm01", label: "Alarma 1" },
  { value: "Alarm02", label: "Alarma 2" },
  { value: "Alarm03", label: "Alarma 3" },
  { value: "Ring01", label: "Timbre 1" },
  { value: "Ring03", label: "Timbre 2" },
  { value: "chimes", label: "Campanas" },
];
