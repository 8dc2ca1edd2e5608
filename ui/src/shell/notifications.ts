type NotificationModule = typeof import("./notificationModule");

let loading: Promise<NotificationModule> | undefined;

function notificationModule(): Promise<NotificationModule> {
  loading ??= import("./notificationModule").catch((error: unknown) => {
    loading = undefined;
    throw error;
  });
  return loading;
}

/** Whether the page may show notifications, asking for the permission when it is not granted yet. */
export async function ensureNotificationPermission(): Promise<boolean> {
  try {
    const module = await notificationModule();
    if (await module.isPermissionGranted()) return true;
    return (await module.requestPermission()) === "granted";
  } catch {
    return false;
  }
}
