import { notificationPermission } from "./host";

// Loaded on first use only: the notification permission, from the page while it is decided, else
// from the host's notification service.

export async function isPermissionGranted(): Promise<boolean> {
  const permission = typeof Notification === "undefined" ? "default" : Notification.permission;
  if (permission === "granted") return true;
  if (permission === "denied") return false;
  return (await notificationPermission()) === "granted";
}

export function requestPermission(): Promise<"granted" | "denied"> {
  return notificationPermission();
}
